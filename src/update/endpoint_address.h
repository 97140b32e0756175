#pragma once
// The address of one manifest endpoint: its placeholders filled in.
#include <string>
#include <string_view>

#include "support/expected.h"
#include "web/url.h"

namespace lindevaart::update {

struct EndpointValues {
  std::string current_version;  // normalised semantic version
  std::string target;           // "darwin", or the target override
  std::string arch;             // "aarch64"
  std::string bundle_type;      // "app"
};

// The version as it goes into an address: control bytes, DEL, "+" and every
// byte above 0x7F as "%XX" (upper-case hex); everything else as it is.
[[nodiscard]] std::string encode_version(std::string_view version);

// Replaces, in the endpoint's serialised form and in this order, the
// percent-encoded placeholders ("%7B%7Bcurrent_version%7D%7D", target, arch,
// bundle_type) and then the plain ones ("{{current_version}}", ...), and
// parses the result.
[[nodiscard]] std::expected<web::Url, web::UrlError> endpoint_address(const web::Url& endpoint,
                                                                      const EndpointValues& values);

}  // namespace lindevaart::update

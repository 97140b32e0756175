#pragma once
// The "updater" entry of the service settings. Every key is read in camel
// case and in its hyphenated form ("dangerousAcceptInvalidCerts",
// "dangerous-accept-invalid-certs"); other keys are ignored.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/error.h"
#include "web/url.h"

namespace lindevaart::update {

struct UpdaterSettings {
  std::vector<web::Url> endpoints;
  std::string pubkey;
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;

  // Reads the settings' shape; the message says what is wrong.
  [[nodiscard]] static Result<UpdaterSettings> read(const nlohmann::json* settings);

  // Every endpoint must use https unless insecure transport is allowed:
  // "The configured updater endpoint must use a secure protocol like `https`."
  [[nodiscard]] Result<void> check_transport() const;
};

inline constexpr std::string_view InsecureEndpointMessage =
    "The configured updater endpoint must use a secure protocol like `https`.";

}  // namespace lindevaart::update

#pragma once
// Internal: the host parser of https://url.spec.whatwg.org/#host-parsing.
#include <string>
#include <string_view>

#include "support/expected.h"
#include "web/url.h"
#include "web/url_failure.h"

namespace lindevaart::web {

enum class HostSyntax : bool { Special, NotSpecial };

// Parses `input` (the host text of a URL, still percent-encoded) and appends
// the serialized host to `out`: a domain, an IPv4 address, "[" IPv6 "]", or
// for non-special URLs an opaque host. On failure `out` is left as it was.
[[nodiscard]] std::expected<HostKind, UrlFailure> append_host(std::string& out, std::string_view input,
                                                              HostSyntax syntax);

}  // namespace lindevaart::web

#pragma once
// Internal: "domain to ASCII" of the URL Standard, appending to a buffer so
// that the URL parser does not need a string of its own for plain hosts.
#include <string>
#include <string_view>

#include "support/expected.h"
#include "web/url_failure.h"

namespace lindevaart::web {

enum class DomainStrictness : bool { Lenient, Strict };

// https://url.spec.whatwg.org/#concept-domain-to-ascii: UTS #46 ToASCII
// (through ICU for anything that is not plain ASCII) with CheckHyphens off,
// CheckBidi and CheckJoiners on, nontransitional processing, and
// UseSTD3ASCIIRules and VerifyDnsLength set to the strictness; then, when
// lenient, the empty-result and forbidden-domain-code-point checks. Appends
// the result to `out`; on failure `out` is left as it was.
[[nodiscard]] std::expected<void, UrlFailure> append_domain_to_ascii(std::string& out,
                                                                     std::string_view domain,
                                                                     DomainStrictness strictness);

// https://url.spec.whatwg.org/#forbidden-domain-code-point
[[nodiscard]] bool is_forbidden_domain_code_point(unsigned char c);
// https://url.spec.whatwg.org/#forbidden-host-code-point
[[nodiscard]] bool is_forbidden_host_code_point(unsigned char c);

}  // namespace lindevaart::web

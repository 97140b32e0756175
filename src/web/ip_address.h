#pragma once
// IPv4 and IPv6 addresses as the URL Standard parses and serializes them
// (https://url.spec.whatwg.org/#concept-ipv4-parser and following).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/expected.h"
#include "web/url_failure.h"

namespace lindevaart::web {

using Ipv6Address = std::array<std::uint16_t, 8>;

// The IPv4 parser: one to four parts in decimal, octal ("0" prefix) or hex
// ("0x" prefix); the last part fills the remaining bytes.
[[nodiscard]] std::expected<std::uint32_t, UrlFailure> parse_ipv4(std::string_view input);
// Whether `part` parses as an IPv4 number ("ends in a number" uses this).
[[nodiscard]] bool is_ipv4_number(std::string_view part);
void append_ipv4(std::string& out, std::uint32_t address);

// The IPv6 parser, for the text between the brackets.
[[nodiscard]] std::expected<Ipv6Address, UrlFailure> parse_ipv6(std::string_view input);
// Lower-case hex pieces with the first longest run of two or more zero
// pieces compressed to "::"; no brackets.
void append_ipv6(std::string& out, const Ipv6Address& address);

}  // namespace lindevaart::web

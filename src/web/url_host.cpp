/*
 * Parses the host text of a URL and appends its serialized form to the caller's string as an IPv6,
 * opaque, domain or IPv4 host. Bracketed input always goes to the IPv6 parser. Other input of
 * non-special URLs is checked and percent-encoded as an opaque host. Special hosts are
 * percent-decoded and converted to ASCII, then re-read as an IPv4 address when the last label
 * looks numeric, and the address replaces the domain text just written.
 */
#include "web/url_host.h"

#include "web/idna.h"
#include "web/ip_address.h"
#include "web/percent.h"

namespace lindevaart::web {

namespace {

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view domain) {
  // A single trailing dot is ignored, so "1.2.3.4." is judged by its "4" label; a domain that is
  // only "." ends in no number.
  if (!domain.empty() && domain.back() == '.') {
    domain.remove_suffix(1);
    if (domain.empty()) return false;
  }
  const std::size_t dot = domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  // An all-digit last label counts at once; any other label is left to is_ipv4_number.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return is_ipv4_number(last);
}

// https://url.spec.whatwg.org/#concept-opaque-host-parser
std::expected<HostKind, UrlFailure> append_opaque_host(std::string& out, std::string_view input) {
  // Every byte is checked before anything is appended, so a rejected opaque host leaves out
  // unchanged.
  for (char c : input)
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c)))
      return std::unexpected(UrlFailure::HostInvalidCodePoint);
  append_percent_encoded(out, input, PercentEncodeSet::C0Control);
  return input.empty() ? HostKind::Empty : HostKind::Opaque;
}

}  // namespace

// https://url.spec.whatwg.org/#concept-host-parser
std::expected<HostKind, UrlFailure> append_host(std::string& out, std::string_view input,
                                                HostSyntax syntax) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::unexpected(UrlFailure::Ipv6Invalid);
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::unexpected(address.error());
    out.push_back('[');
    append_ipv6(out, *address);
    out.push_back(']');
    return HostKind::Ipv6;
  }
  if (syntax == HostSyntax::NotSpecial) return append_opaque_host(out, input);

  const std::size_t mark = out.size();
  std::expected<void, UrlFailure> converted;
  if (input.find('%') == std::string_view::npos) {
    converted = append_domain_to_ascii(out, input, DomainStrictness::Lenient);
  } else {
    // Percent-decoded bytes are read as UTF-8 with replacement. Short
    // hosts decode on the stack.
    char stack[256];
    std::string heap;
    char* decoded = stack;
    if (input.size() > sizeof stack) {
      heap.resize(input.size());
      decoded = heap.data();
    }
    const std::string_view domain(decoded, percent_decode_into(input, decoded));
    if (is_valid_utf8(domain))
      converted = append_domain_to_ascii(out, domain, DomainStrictness::Lenient);
    else
      converted = append_domain_to_ascii(out, utf8_lossy(domain), DomainStrictness::Lenient);
  }
  if (!converted) return std::unexpected(converted.error());

  const std::string_view ascii(out.data() + mark, out.size() - mark);
  if (!ends_in_a_number(ascii)) return HostKind::Domain;
  auto address = parse_ipv4(ascii);
  // The view read by parse_ipv4 points into out, so the domain text is cut only after parsing; the
  // serialized address is then written in its place.
  out.resize(mark);
  if (!address) return std::unexpected(address.error());
  append_ipv4(out, *address);
  return HostKind::Ipv4;
}

}  // namespace lindevaart::web

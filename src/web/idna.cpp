#include "web/idna.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <limits>

namespace lindevaart::web {

namespace {

constexpr std::array<bool, 256> make_forbidden(bool domain) {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view("\0\t\n\r #/:<>?@[\\]^|", 18)) table[c] = true;
  if (domain) {
    for (int c = 0; c < 0x20; ++c) table[c] = true;
    table['%'] = true;
    table[0x7F] = true;
  }
  return table;
}

constexpr auto ForbiddenHost = make_forbidden(false);
constexpr auto ForbiddenDomain = make_forbidden(true);

constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// A label that starts with "xn--" (any case) needs Punycode validation.
bool is_ace_prefix(std::string_view s, std::size_t i) {
  return s.size() - i >= 4 && ascii_lower(s[i]) == 'x' && ascii_lower(s[i + 1]) == 'n' &&
         s[i + 2] == '-' && s[i + 3] == '-';
}

enum class Fast { Done, NeedsIdna, Forbidden };

// For ASCII input without "xn--" labels, UTS #46 ToASCII with
// UseSTD3ASCIIRules off is ASCII lower-casing (the standard's own note says
// so), so ICU is not needed.
Fast append_plain_ascii(std::string& out, std::string_view domain) {
  const std::size_t mark = out.size();
  bool label_start = true;
  bool forbidden = false;  // decided only once no byte asks for IDNA
  for (std::size_t i = 0; i < domain.size(); ++i) {
    const auto c = static_cast<unsigned char>(domain[i]);
    if (c >= 0x80 || (label_start && is_ace_prefix(domain, i))) {
      out.resize(mark);
      return Fast::NeedsIdna;
    }
    forbidden |= ForbiddenDomain[c];
    out.push_back(ascii_lower(static_cast<char>(c)));
    label_start = c == '.';
  }
  if (forbidden) {
    out.resize(mark);
    return Fast::Forbidden;
  }
  return Fast::Done;
}

const UIDNA* uts46(DomainStrictness strictness) {
  auto open = [](std::uint32_t extra) -> const UIDNA* {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ |
                                      UIDNA_NONTRANSITIONAL_TO_ASCII |
                                      UIDNA_NONTRANSITIONAL_TO_UNICODE | extra,
                                  &status);
    return U_SUCCESS(status) ? idna : nullptr;
  };
  // Opened once and shared; ICU's conversion functions are const and
  // thread-safe. Never closed: they live as long as the process.
  static const UIDNA* const lenient = open(0);
  static const UIDNA* const strict = open(UIDNA_USE_STD3_RULES);
  return strictness == DomainStrictness::Strict ? strict : lenient;
}

// ICU reports every UTS #46 check; the URL Standard turns CheckHyphens off
// and, unless strict, VerifyDnsLength too.
std::uint32_t ignored_errors(DomainStrictness strictness) {
  std::uint32_t ignored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (strictness == DomainStrictness::Lenient)
    ignored |= UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
  return ignored;
}

// ICU applies RFC 5893's Bidi rule to every label of a domain that has a
// right-to-left label, which rejects "1.\u064A" (a digit-first LTR label);
// the web-platform-tests expect such domains to convert. So a domain that
// fails on the Bidi rule alone passes when each label on its own passes.
bool every_label_passes_alone(const UIDNA* idna, std::string_view ascii, std::uint32_t ignored) {
  std::string buffer;
  while (!ascii.empty()) {
    const std::size_t dot = ascii.find('.');
    const std::string_view label = ascii.substr(0, dot);
    ascii.remove_prefix(dot == std::string_view::npos ? ascii.size() : dot + 1);
    if (label.empty()) continue;
    buffer.resize(label.size() + 64);
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    uidna_labelToASCII_UTF8(idna, label.data(), static_cast<int32_t>(label.size()), buffer.data(),
                            static_cast<int32_t>(buffer.size()), &info, &status);
    if (U_FAILURE(status) || (info.errors & ~ignored) != 0) return false;
  }
  return true;
}

// UTS #46 (since Unicode 15.1) rejects a label that begins with "xn--" once
// decoded, with CheckHyphens off; ICU 72 predates that rule. Such a label's
// Punycode holds "xn--" among its basic code points, so only ACE labels
// that begin "xn--xn--" need decoding to tell.
bool has_decoded_ace_prefix(const UIDNA* idna, std::string_view ascii) {
  std::string buffer;
  while (!ascii.empty()) {
    const std::size_t dot = ascii.find('.');
    const std::string_view label = ascii.substr(0, dot);
    ascii.remove_prefix(dot == std::string_view::npos ? ascii.size() : dot + 1);
    if (label.substr(0, 8) != "xn--xn--") continue;
    buffer.resize(label.size() * 4 + 16);
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_labelToUnicodeUTF8(idna, label.data(), static_cast<int32_t>(label.size()), buffer.data(),
                                 static_cast<int32_t>(buffer.size()), &info, &status);
    if (U_FAILURE(status) || (length >= 4 && std::string_view(buffer.data(), 4) == "xn--")) return true;
  }
  return false;
}

std::expected<void, UrlFailure> append_with_icu(std::string& out, std::string_view domain,
                                                DomainStrictness strictness) {
  const UIDNA* idna = uts46(strictness);
  if (idna == nullptr || domain.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max() / 4))
    return std::unexpected(UrlFailure::DomainToAscii);
  // Most names fit the stack buffer; ICU says how much a longer one needs.
  char stack[512];
  std::string heap;
  char* dest = stack;
  int32_t capacity = sizeof stack;
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length = uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), dest,
                                                  capacity, &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      heap.resize(static_cast<std::size_t>(length));
      dest = heap.data();
      capacity = length;
      continue;
    }
    if (U_FAILURE(status)) break;
    const std::string_view ascii(dest, static_cast<std::size_t>(length));
    const std::uint32_t errors = info.errors & ~ignored_errors(strictness);
    const bool passes = errors == 0 || (errors == UIDNA_ERROR_BIDI &&
                                        every_label_passes_alone(idna, ascii, ignored_errors(strictness)));
    if (!passes || has_decoded_ace_prefix(idna, ascii)) break;
    out.append(ascii);
    return {};
  }
  return std::unexpected(UrlFailure::DomainToAscii);
}

}  // namespace

bool is_forbidden_domain_code_point(unsigned char c) { return ForbiddenDomain[c]; }
bool is_forbidden_host_code_point(unsigned char c) { return ForbiddenHost[c]; }

std::expected<void, UrlFailure> append_domain_to_ascii(std::string& out, std::string_view domain,
                                                       DomainStrictness strictness) {
  const std::size_t mark = out.size();
  if (strictness == DomainStrictness::Lenient) {
    switch (append_plain_ascii(out, domain)) {
      case Fast::Done:
        if (out.size() == mark) return std::unexpected(UrlFailure::DomainToAscii);
        return {};
      case Fast::Forbidden:
        return std::unexpected(UrlFailure::DomainInvalidCodePoint);
      case Fast::NeedsIdna:
        break;
    }
  }
  if (auto converted = append_with_icu(out, domain, strictness); !converted) return converted;
  if (strictness == DomainStrictness::Lenient) {
    const std::string_view result(out.data() + mark, out.size() - mark);
    if (result.empty()) return std::unexpected(UrlFailure::DomainToAscii);
    for (char c : result) {
      if (ForbiddenDomain[static_cast<unsigned char>(c)]) {
        out.resize(mark);
        return std::unexpected(UrlFailure::DomainInvalidCodePoint);
      }
    }
  }
  return {};
}

std::expected<std::string, UrlError> domain_to_ascii(std::string_view domain, bool be_strict) {
  std::string out;
  auto result = append_domain_to_ascii(out, domain, be_strict ? DomainStrictness::Strict : DomainStrictness::Lenient);
  if (!result) return std::unexpected(to_error(result.error()));
  return out;
}

}  // namespace lindevaart::web

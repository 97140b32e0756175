/*
 * Parses a URL string into a Url by walking the WHATWG state machine, writing the serialized href
 * directly and recording the offsets of scheme, userinfo, host, path, query and fragment. parse()
 * first cleans the input, then run() calls one handler per state; each consumes bytes at m_p,
 * appends to m_out (an alias of the Url's href) and returns the next state. Offsets must be set
 * when their part begins, because shorten_path, finish and the base-copy helpers read them later.
 * Relative input reuses the base by copying slices of its href along with its offsets, which hold
 * because both hrefs start with the same scheme text.
 */
#include "web/url_parser.h"

#include <array>
#include <charconv>
#include <cstring>  // memrchr

#include "web/percent.h"
#include "web/percent_table.h"
#include "web/url_host.h"

namespace lindevaart::web {

namespace {

constexpr int Eof = -1;

constexpr bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool is_scheme_char(int c) {
  return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
}
constexpr char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// https://url.spec.whatwg.org/#windows-drive-letter
constexpr bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
constexpr bool starts_with_windows_drive_letter(std::string_view s) {
  // Needs a drive letter followed by the end or a separator: "C:/x" and "C|" match, "C:x" does
  // not.
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// A path (as serialized, "/"-prefixed segments) whose first segment is a
// normalized Windows drive letter ("/C:" or "/C:/...").
constexpr bool starts_with_normalized_drive_letter(std::string_view path) {
  // Only ':' is accepted because a drive letter written into a path is normalized to "/X:", as
  // append_path does.
  return path.size() >= 3 && path[0] == '/' && is_alpha(static_cast<unsigned char>(path[1])) &&
         path[2] == ':' && (path.size() == 3 || path[3] == '/');
}

constexpr bool is_percent_2e(std::string_view s) {
  return s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] == 'e' || s[2] == 'E');
}

// https://url.spec.whatwg.org/#single-dot-path-segment
constexpr bool is_single_dot(std::string_view s) { return s == "." || is_percent_2e(s); }

// https://url.spec.whatwg.org/#double-dot-path-segment
constexpr bool is_double_dot(std::string_view s) {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      // The four-byte forms are ".%2e" and "%2e."; the six-byte form is "%2e%2e"; no other length
      // is a double dot.
      return (s[0] == '.' && is_percent_2e(s.substr(1))) || (is_percent_2e(s.substr(0, 3)) && s[3] == '.');
    case 6:
      return is_percent_2e(s.substr(0, 3)) && is_percent_2e(s.substr(3));
    default:
      return false;
  }
}

// https://url.spec.whatwg.org/#shorten-a-urls-path
void shorten_path(std::string& out, std::size_t path_begin, Url::SchemeKind scheme) {
  const std::string_view path(out.data() + path_begin, out.size() - path_begin);
  if (path.empty()) return;
  // In a file URL a path that is exactly a drive letter, "/C:", is kept.
  if (scheme == Url::SchemeKind::File && path.size() == 3 && starts_with_normalized_drive_letter(path)) return;
  // Each path segment is written with a leading '/', so the last '/' starts the last segment:
  // "/a/b" becomes "/a", and "/a" becomes empty.
  out.resize(out.rfind('/'));
}

// Per byte: what the input preparation must know about it.
enum : std::uint8_t { TabOrNewline = 1, NonAscii = 2 };
// Built at compile time; parse() ORs the classes of all bytes so it can skip UTF-8 validation and
// tab removal for input that needs neither.
constexpr std::array<std::uint8_t, 256> make_input_classes() {
  std::array<std::uint8_t, 256> table{};
  table['\t'] = table['\n'] = table['\r'] = TabOrNewline;
  for (int b = 0x80; b < 256; ++b) table[b] = NonAscii;
  return table;
}
constexpr auto InputClasses = make_input_classes();

// Per byte, in the path state: ends a segment, ends one only in special
// URLs, or ends the path unless a state override is given.
enum : std::uint8_t { SegmentEnd = 1, SpecialSegmentEnd = 2, PathEnd = 4 };
// append_path masks these with the endings that apply: '\\' counts only for special schemes, and
// '?' and '#' only in PathMode::Parse.
constexpr std::array<std::uint8_t, 256> make_path_classes() {
  std::array<std::uint8_t, 256> table{};
  table['/'] = SegmentEnd;
  table['\\'] = SpecialSegmentEnd;
  table['?'] = PathEnd;
  table['#'] = PathEnd;
  return table;
}
constexpr auto PathClasses = make_path_classes();

}  // namespace

Url::SchemeKind UrlParser::scheme_kind(std::string_view scheme) {
  // Switching on length first means each scheme is compared with at most two names; scheme_start
  // passes it already lowercased, and anything else, empty text included, is NotSpecial.
  switch (scheme.size()) {
    case 2:
      if (scheme == "ws") return SchemeKind::Ws;
      break;
    case 3:
      if (scheme == "wss") return SchemeKind::Wss;
      if (scheme == "ftp") return SchemeKind::Ftp;
      break;
    case 4:
      if (scheme == "http") return SchemeKind::Http;
      if (scheme == "file") return SchemeKind::File;
      break;
    case 5:
      if (scheme == "https") return SchemeKind::Https;
      break;
    default:
      break;
  }
  return SchemeKind::NotSpecial;
}

int UrlParser::default_port(SchemeKind scheme) {
  switch (scheme) {
    case SchemeKind::Http:
    case SchemeKind::Ws:
      return 80;
    case SchemeKind::Https:
    case SchemeKind::Wss:
      return 443;
    case SchemeKind::Ftp:
      return 21;
    default:
      // Schemes with no default give -1, which no uint16_t port can equal, so their port is always
      // kept.
      return -1;
  }
}

std::expected<std::uint16_t, UrlFailure> UrlParser::parse_port(std::string_view digits) {
  for (char c : digits)
    if (!is_digit(static_cast<unsigned char>(c))) return std::unexpected(UrlFailure::PortInvalid);
  // Leading zeros are dropped before the length check, so "000080" parses as 80, an all-zero
  // string gives 0, and at most five digits reach the accumulator, which cannot overflow unsigned;
  // "65536" still fails the range check below.
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return 0;
  digits.remove_prefix(first);
  if (digits.size() > 5) return std::unexpected(UrlFailure::PortOutOfRange);
  unsigned value = 0;
  for (char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
  if (value > 65535) return std::unexpected(UrlFailure::PortOutOfRange);
  return static_cast<std::uint16_t>(value);
}

// https://url.spec.whatwg.org/#path-state, one segment per turn.
std::size_t UrlParser::append_path(std::string& out, std::size_t path_begin, std::string_view input,
                                   std::size_t p, SchemeKind scheme, PathMode mode) {
  // Each turn of the outer loop scans one segment from p, writes it to out and steps past its
  // separator; the return value is the position of the '?' or '#' that ended the path, or
  // input.size(). Without PathMode::Parse those two bytes stay inside segments.
  std::uint8_t ends = SegmentEnd;
  if (scheme != SchemeKind::NotSpecial) ends |= SpecialSegmentEnd;
  if (mode == PathMode::Parse) ends |= PathEnd;
  const std::size_t n = input.size();
  while (true) {
    const std::size_t begin = p;
    bool plain = true;  // nothing to percent-encode
    while (p < n) {
      const auto c = static_cast<unsigned char>(input[p]);
      if (PathClasses[c] & ends) break;
      // Tracks whether any byte needs encoding, so an all-plain segment is appended directly
      // without the encoder.
      plain &= !percent_detail::in_set(c, PercentEncodeSet::Path);
      ++p;
    }
    const std::string_view segment = input.substr(begin, p - begin);
    const bool slash = p < n && (PathClasses[static_cast<unsigned char>(input[p])] & (SegmentEnd | SpecialSegmentEnd));
    if (segment.size() <= 6 && is_double_dot(segment)) {
      shorten_path(out, path_begin, scheme);
      // A dot segment at the very end leaves a trailing empty segment: path "/a/b" with a final
      // ".." becomes "/a/", while ".." followed by "/c" gives "/a/c".
      if (!slash) out.push_back('/');
    } else if (segment.size() <= 3 && is_single_dot(segment)) {
      if (!slash) out.push_back('/');
    } else if (scheme == SchemeKind::File && out.size() == path_begin && is_windows_drive_letter(segment)) {
      const char drive[3] = {'/', segment[0], ':'};
      out.append(drive, 3);
    } else {
      out.push_back('/');
      if (plain)
        out.append(segment);
      else
        append_percent_encoded(out, segment, PercentEncodeSet::Path);
    }
    if (!slash) return p;
    ++p;
  }
}

// m_out aliases the Url's href, so every append by a state handler builds the result in place.
UrlParser::UrlParser(std::string_view input, const Url* base, Url& url)
    : m_in(input), m_base(base), m_url(url), m_out(url.m_href) {}

std::expected<Url, UrlFailure> UrlParser::parse(std::string_view input, const Url* base) {
  if (input.size() > MaxInputLength) return std::unexpected(UrlFailure::InputTooLong);

  // The standard parses a string of scalar values: bytes that are not UTF-8
  // count as U+FFFD, as a browser's string conversion would make them.
  std::uint8_t classes = 0;
  // One pass collects the classes of all bytes so that plain ASCII input without tabs or newlines
  // is never copied.
  for (char c : input) classes |= InputClasses[static_cast<unsigned char>(c)];
  std::string scratch;
  if ((classes & NonAscii) && !is_valid_utf8(input)) {
    scratch = utf8_lossy(input);
    input = scratch;
  }
  // Leading and trailing C0 controls and spaces go, then every tab and newline.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  // input may already view scratch after the UTF-8 step, so the filtered text is built in a
  // separate string before it replaces scratch.
  if (classes & TabOrNewline) {
    std::string cleaned;
    cleaned.reserve(input.size());
    for (char c : input)
      if (!(InputClasses[static_cast<unsigned char>(c)] & TabOrNewline)) cleaned.push_back(c);
    scratch = std::move(cleaned);
    input = scratch;
  }

  Url url;
  // The reserve covers the input, a base href that may be copied in, and slack for added
  // separators, so appends rarely reallocate.
  url.m_href.reserve(input.size() + (base != nullptr ? base->m_href.size() : 0) + 32);
  UrlParser parser(input, base, url);
  // On failure the partly built Url is discarded and only the stored failure code is returned.
  if (!parser.run()) return std::unexpected(parser.m_failure);
  return url;
}

bool UrlParser::run() {
  // Every handler returns the next state; only Done and Failed leave the loop, and finish() runs
  // only on success.
  State state = State::SchemeStart;
  while (true) {
    switch (state) {
      case State::SchemeStart: state = scheme_start(); break;
      case State::NoScheme: state = no_scheme(); break;
      case State::SpecialRelativeOrAuthority: state = special_relative_or_authority(); break;
      case State::PathOrAuthority: state = path_or_authority(); break;
      case State::Relative: state = relative(); break;
      case State::RelativeSlash: state = relative_slash(); break;
      case State::SpecialAuthoritySlashes: state = special_authority_slashes(); break;
      case State::SpecialAuthorityIgnoreSlashes: state = special_authority_ignore_slashes(); break;
      case State::Authority: state = authority(); break;
      case State::File: state = file(); break;
      case State::FileSlash: state = file_slash(); break;
      case State::FileHost: state = file_host(); break;
      case State::PathStart: state = path_start(); break;
      case State::Path: state = path(); break;
      case State::OpaquePath: state = opaque_path(); break;
      case State::Query: state = query(); break;
      case State::Fragment: state = fragment(); break;
      case State::Done: finish(); return true;
      case State::Failed: return false;
    }
  }
}

// https://url.spec.whatwg.org/#scheme-start-state and #scheme-state
UrlParser::State UrlParser::scheme_start() {
  const std::size_t n = m_in.size();
  // Nothing is consumed or written when no "scheme:" prefix is found, so NoScheme reads the input
  // from its start.
  if (n == 0 || !is_alpha(static_cast<unsigned char>(m_in[0]))) return State::NoScheme;
  std::size_t i = 1;
  while (i < n && is_scheme_char(static_cast<unsigned char>(m_in[i]))) ++i;
  if (i == n || m_in[i] != ':') return State::NoScheme;

  for (std::size_t k = 0; k < i; ++k) m_out.push_back(ascii_lower(m_in[k]));
  m_url.m_scheme_end = static_cast<std::uint32_t>(i);
  // Must run before ':' is pushed, while m_out holds only the lowercased scheme.
  m_url.m_scheme_kind = scheme_kind(m_out);
  m_out.push_back(':');
  m_p = i + 1;

  if (m_url.m_scheme_kind == SchemeKind::File) return State::File;
  if (special()) {
    // A special scheme equal to the base's may still be relative, as in "http:foo" against an http
    // base.
    if (m_base != nullptr && m_base->m_scheme_kind == m_url.m_scheme_kind) return State::SpecialRelativeOrAuthority;
    return State::SpecialAuthoritySlashes;
  }
  // The consumed '/' is not written here; append_path writes its own '/' before each segment, so
  // "x:/a" still gets the path "/a".
  if (at(m_p) == '/') {
    ++m_p;
    return State::PathOrAuthority;
  }
  return State::OpaquePath;
}

// https://url.spec.whatwg.org/#no-scheme-state
UrlParser::State UrlParser::no_scheme() {
  const int c = at(m_p);
  // Without a base, or with an opaque-path base and anything but a fragment, the relative input
  // cannot be resolved.
  if (m_base == nullptr || (m_base->m_opaque_path && c != '#')) return fail(UrlFailure::MissingSchemeNonRelativeUrl);
  if (m_base->m_opaque_path) {
    // Only a fragment: the base's scheme, opaque path and query stay.
    m_out.append(m_base->m_href, 0, m_base->query_end());
    m_url.m_scheme_end = m_base->m_scheme_end;
    m_url.m_scheme_kind = m_base->m_scheme_kind;
    // The copied text is a prefix of the base's href, so its offsets carry over unchanged; with no
    // authority, the username and host offsets all collapse onto the path start.
    m_url.m_username_end = m_url.m_host_begin = m_url.m_host_end = m_url.m_path_begin = m_base->m_path_begin;
    m_url.m_query_begin = m_base->m_query_begin;
    m_url.m_opaque_path = true;
    // m_p is still 0 because scheme_start consumed nothing, so this skips the leading '#'.
    ++m_p;
    return State::Fragment;
  }
  write_base_scheme();
  return m_url.m_scheme_kind == SchemeKind::File ? State::File : State::Relative;
}

// https://url.spec.whatwg.org/#special-relative-or-authority-state
UrlParser::State UrlParser::special_relative_or_authority() {
  if (at(m_p) == '/' && at(m_p + 1) == '/') {
    m_p += 2;
    return State::SpecialAuthorityIgnoreSlashes;
  }
  return State::Relative;
}

// https://url.spec.whatwg.org/#path-or-authority-state
UrlParser::State UrlParser::path_or_authority() {
  if (at(m_p) == '/') {
    ++m_p;
    return State::Authority;
  }
  no_authority();
  return State::Path;
}

// https://url.spec.whatwg.org/#relative-state
UrlParser::State UrlParser::relative() {
  const int c = at(m_p);
  if (c == '/' || (special() && c == '\\')) {
    ++m_p;
    return State::RelativeSlash;
  }
  // Any other start reuses the base's authority and full path; what follows decides how much of
  // the base survives.
  copy_base_authority();
  copy_base_path();
  // A new query replaces the base's, which is therefore not copied.
  if (c == '?') {
    ++m_p;
    return State::Query;
  }
  if (c == '#') {
    copy_base_query();
    ++m_p;
    return State::Fragment;
  }
  if (c != Eof) {
    // Other text replaces the base's last segment: base path "/a/b" with input "c" shortens to
    // "/a" and then becomes "/a/c".
    shorten_path(m_out, m_url.m_path_begin, m_url.m_scheme_kind);
    return State::Path;
  }
  copy_base_query();
  return State::Done;
}

// https://url.spec.whatwg.org/#relative-slash-state
UrlParser::State UrlParser::relative_slash() {
  const int c = at(m_p);
  // Two leading slashes (or backslashes, for special schemes) start an authority; further ones are
  // skipped in the next state.
  if (special() && (c == '/' || c == '\\')) {
    ++m_p;
    return State::SpecialAuthorityIgnoreSlashes;
  }
  if (c == '/') {
    ++m_p;
    return State::Authority;
  }
  copy_base_authority();
  return State::Path;
}

// https://url.spec.whatwg.org/#special-authority-slashes-state
UrlParser::State UrlParser::special_authority_slashes() {
  // The slashes are optional: "http:h" with no matching base still reaches the authority state at
  // 'h'.
  if (at(m_p) == '/' && at(m_p + 1) == '/') m_p += 2;
  return State::SpecialAuthorityIgnoreSlashes;
}

// https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
UrlParser::State UrlParser::special_authority_ignore_slashes() {
  while (at(m_p) == '/' || at(m_p) == '\\') ++m_p;
  return State::Authority;
}

// https://url.spec.whatwg.org/#authority-state
//
// The state machine collects the authority code point by code point and
// takes everything before the last "@" as userinfo; finding the end of the
// authority first and then the last "@" in it gives the same result.
UrlParser::State UrlParser::authority() {
  const std::size_t n = m_in.size();
  const bool backslash_ends = special();
  std::size_t end = m_p;
  while (end < n) {
    const char c = m_in[end];
    if (c == '/' || c == '?' || c == '#' || (c == '\\' && backslash_ends)) break;
    ++end;
  }
  m_out.append("//", 2);
  const std::size_t username_begin = m_out.size();
  // memrchr finds the last '@' in the authority; the length guard keeps it from being called on an
  // empty range.
  const auto* at_sign = static_cast<const char*>(
      end > m_p ? memrchr(m_in.data() + m_p, '@', end - m_p) : nullptr);
  if (at_sign != nullptr) {
    const std::size_t at_pos = static_cast<std::size_t>(at_sign - m_in.data());
    if (at_pos + 1 == end) return fail(UrlFailure::HostMissing);
    const std::string_view userinfo = m_in.substr(m_p, at_pos - m_p);
    // The first ':' splits user from password, so userinfo "a:b:c" gives user "a" and password
    // "b:c".
    const std::size_t colon = userinfo.find(':');
    append_percent_encoded(m_out, userinfo.substr(0, colon), PercentEncodeSet::Userinfo);
    m_url.m_username_end = static_cast<std::uint32_t>(m_out.size());
    // An empty password writes nothing: "u:@h" serializes as "u@h".
    if (colon != std::string_view::npos && colon + 1 < userinfo.size()) {
      m_out.push_back(':');
      append_percent_encoded(m_out, userinfo.substr(colon + 1), PercentEncodeSet::Userinfo);
    }
    if (m_out.size() != username_begin) m_out.push_back('@');
    m_p = at_pos + 1;
  } else {
    m_url.m_username_end = static_cast<std::uint32_t>(username_begin);
  }
  m_url.m_host_begin = static_cast<std::uint32_t>(m_out.size());
  return host_and_port(end);
}

// https://url.spec.whatwg.org/#host-state and #port-state, for the
// authority text [m_p, end).
UrlParser::State UrlParser::host_and_port(std::size_t end) {
  std::size_t colon = std::string_view::npos;
  bool inside_brackets = false;
  // The first ':' outside brackets separates host from port, so "[::1]:8080" keeps its IPv6 colons
  // in the host.
  for (std::size_t i = m_p; i < end; ++i) {
    const char c = m_in[i];
    if (c == '[') {
      inside_brackets = true;
    } else if (c == ']') {
      inside_brackets = false;
    } else if (c == ':' && !inside_brackets) {
      colon = i;
      break;
    }
  }
  const std::size_t host_end = colon == std::string_view::npos ? end : colon;
  if (host_end == m_p && (colon != std::string_view::npos || special())) return fail(UrlFailure::HostMissing);

  auto kind = append_host(m_out, m_in.substr(m_p, host_end - m_p),
                          special() ? HostSyntax::Special : HostSyntax::NotSpecial);
  if (!kind) return fail(kind.error());
  m_url.m_host_kind = *kind;
  m_url.m_host_end = static_cast<std::uint32_t>(m_out.size());

  if (colon != std::string_view::npos && colon + 1 < end) {
    auto port = parse_port(m_in.substr(colon + 1, end - colon - 1));
    if (!port) return fail(port.error());
    if (*port != default_port(m_url.m_scheme_kind)) {
      m_url.m_port = *port;
      char digits[6] = {':'};
      const auto digits_end = std::to_chars(digits + 1, digits + 6, *port).ptr;
      m_out.append(digits, digits_end);
    }
  }
  m_p = end;
  m_url.m_path_begin = static_cast<std::uint32_t>(m_out.size());
  return State::PathStart;
}

// https://url.spec.whatwg.org/#file-state
UrlParser::State UrlParser::file() {
  const int c = at(m_p);
  if (c == '/' || c == '\\') {
    ++m_p;
    return State::FileSlash;
  }
  if (m_base == nullptr || m_base->m_scheme_kind != SchemeKind::File) {
    empty_file_host();
    return State::Path;
  }
  copy_base_authority();
  copy_base_path();
  if (c == '?') {
    ++m_p;
    return State::Query;
  }
  if (c == '#') {
    copy_base_query();
    ++m_p;
    return State::Fragment;
  }
  if (c != Eof) {
    // A drive letter in the input discards the base path entirely; otherwise the last base segment
    // is replaced as in other relative URLs.
    if (!starts_with_windows_drive_letter(m_in.substr(m_p)))
      shorten_path(m_out, m_url.m_path_begin, SchemeKind::File);
    else
      m_out.resize(m_url.m_path_begin);
    return State::Path;
  }
  copy_base_query();
  return State::Done;
}

// https://url.spec.whatwg.org/#file-slash-state
UrlParser::State UrlParser::file_slash() {
  const int c = at(m_p);
  if (c == '/' || c == '\\') {
    ++m_p;
    return State::FileHost;
  }
  if (m_base == nullptr || m_base->m_scheme_kind != SchemeKind::File) {
    empty_file_host();
    return State::Path;
  }
  copy_base_authority();
  const std::string_view base_path = m_base->pathname_view();
  if (!starts_with_windows_drive_letter(m_in.substr(m_p)) && starts_with_normalized_drive_letter(base_path))
    m_out.append(base_path.substr(0, 3));
  return State::Path;
}

// https://url.spec.whatwg.org/#file-host-state
UrlParser::State UrlParser::file_host() {
  const std::size_t n = m_in.size();
  std::size_t end = m_p;
  while (end < n) {
    const char c = m_in[end];
    if (c == '/' || c == '\\' || c == '?' || c == '#') break;
    ++end;
  }
  const std::string_view buffer = m_in.substr(m_p, end - m_p);
  if (is_windows_drive_letter(buffer)) {
    // "file://C:/x" is a drive letter in the path, not a host.
    empty_file_host();
    // m_p stays on the drive letter, so the path state writes it as "/C:" before the rest.
    return State::Path;
  }
  if (buffer.empty()) {
    empty_file_host();
    return State::PathStart;
  }
  m_out.append("//", 2);
  // File URLs take no userinfo, so the username ends where the host begins.
  m_url.m_username_end = m_url.m_host_begin = static_cast<std::uint32_t>(m_out.size());
  auto kind = append_host(m_out, buffer, HostSyntax::Special);
  if (!kind) return fail(kind.error());
  m_url.m_host_kind = *kind;
  if (std::string_view(m_out).substr(m_url.m_host_begin) == "localhost") {
    m_out.resize(m_url.m_host_begin);
    m_url.m_host_kind = HostKind::Empty;
  }
  m_url.m_host_end = m_url.m_path_begin = static_cast<std::uint32_t>(m_out.size());
  m_p = end;
  return State::PathStart;
}

// https://url.spec.whatwg.org/#path-start-state
UrlParser::State UrlParser::path_start() {
  const int c = at(m_p);
  if (special()) {
    if (c == '/' || c == '\\') ++m_p;
    return State::Path;
  }
  if (c == '?' || c == '#') {
    ++m_p;
    return c == '?' ? State::Query : State::Fragment;
  }
  if (c == Eof) return State::Done;
  if (c == '/') ++m_p;
  return State::Path;
}

// https://url.spec.whatwg.org/#path-state
UrlParser::State UrlParser::path() {
  m_p = append_path(m_out, m_url.m_path_begin, m_in, m_p, m_url.m_scheme_kind, PathMode::Parse);
  // In Parse mode append_path stops only at '?', '#' or the end, so one of these three is here.
  const int c = at(m_p);
  if (c == Eof) return State::Done;
  ++m_p;
  return c == '?' ? State::Query : State::Fragment;
}

// https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
UrlParser::State UrlParser::opaque_path() {
  no_authority();
  m_url.m_opaque_path = true;
  const std::size_t n = m_in.size();
  std::size_t end = m_p;
  while (end < n && m_in[end] != '?' && m_in[end] != '#') ++end;
  // The opaque path is everything up to the first '?' or '#', encoded only for C0 controls.
  append_percent_encoded(m_out, m_in.substr(m_p, end - m_p), PercentEncodeSet::C0Control);
  // Spaces that end an opaque path do not survive: a query or fragment
  // after them would otherwise be lost to a later reparse.
  while (m_out.size() > m_url.m_path_begin && m_out.back() == ' ') m_out.pop_back();
  m_p = end;
  if (end == n) return State::Done;
  ++m_p;
  return m_in[end] == '?' ? State::Query : State::Fragment;
}

// https://url.spec.whatwg.org/#query-state
UrlParser::State UrlParser::query() {
  // m_query_begin marks the '?' itself rather than the first query byte.
  m_url.m_query_begin = static_cast<std::uint32_t>(m_out.size());
  m_out.push_back('?');
  const std::size_t hash = m_in.find('#', m_p);
  const std::size_t end = hash == std::string_view::npos ? m_in.size() : hash;
  append_percent_encoded(m_out, m_in.substr(m_p, end - m_p),
                         special() ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query);
  if (hash == std::string_view::npos) return State::Done;
  m_p = hash + 1;
  return State::Fragment;
}

// https://url.spec.whatwg.org/#fragment-state
UrlParser::State UrlParser::fragment() {
  m_url.m_fragment_begin = static_cast<std::uint32_t>(m_out.size());
  m_out.push_back('#');
  // Every byte to the end is fragment, including any further '#'.
  append_percent_encoded(m_out, m_in.substr(m_p), PercentEncodeSet::Fragment);
  return State::Done;
}

// The serializer writes "/." before a path that starts with an empty
// segment when there is no host, so that the path cannot read as a host.
// https://url.spec.whatwg.org/#url-serializing step 3
void UrlParser::finish() {
  if (m_url.m_host_kind != HostKind::None || m_url.m_opaque_path) return;
  const std::size_t begin = m_url.m_path_begin;
  // For example "x:/.//p" drops its "." segment, leaving the path "//p" that would read as a host
  // after "x:"; the inserted "/." lies before m_path_begin, so the pathname stays "//p".
  if (m_url.path_end() - begin < 2 || m_out[begin] != '/' || m_out[begin + 1] != '/') return;
  m_out.insert(begin, "/.", 2);
  m_url.m_path_begin += 2;
  // Later offsets move by the two inserted bytes; Url::Null marks a part that is absent.
  if (m_url.m_query_begin != Url::Null) m_url.m_query_begin += 2;
  if (m_url.m_fragment_begin != Url::Null) m_url.m_fragment_begin += 2;
}

void UrlParser::write_base_scheme() {
  // Copies "scheme:" with its ':'; both hrefs start at index 0, so the base's m_scheme_end is
  // valid here too.
  m_out.append(m_base->m_href, 0, m_base->m_scheme_end + 1);
  m_url.m_scheme_end = m_base->m_scheme_end;
  m_url.m_scheme_kind = m_base->m_scheme_kind;
}

void UrlParser::no_authority() {
  const auto here = static_cast<std::uint32_t>(m_out.size());
  // All authority offsets collapse to the current end, giving an empty username and no host.
  m_url.m_username_end = m_url.m_host_begin = m_url.m_host_end = m_url.m_path_begin = here;
  m_url.m_host_kind = HostKind::None;
}

void UrlParser::empty_file_host() {
  m_out.append("//", 2);
  const auto here = static_cast<std::uint32_t>(m_out.size());
  m_url.m_username_end = m_url.m_host_begin = m_url.m_host_end = m_url.m_path_begin = here;
  m_url.m_host_kind = HostKind::Empty;
}

// Copies username, password, host and port. The URL so far is the base's
// scheme and ":", so the base's offsets hold unchanged.
void UrlParser::copy_base_authority() {
  if (m_base->m_host_kind == HostKind::None) {
    no_authority();
    return;
  }
  const std::size_t from = m_base->m_scheme_end + 1;
  // The copied slice runs from after the base's ':' up to its path: "//", userinfo, host and port.
  m_out.append(m_base->m_href, from, m_base->m_path_begin - from);
  m_url.m_username_end = m_base->m_username_end;
  m_url.m_host_begin = m_base->m_host_begin;
  m_url.m_host_end = m_base->m_host_end;
  m_url.m_path_begin = m_base->m_path_begin;
  m_url.m_port = m_base->m_port;
  m_url.m_host_kind = m_base->m_host_kind;
}

// Appends the base's path text; the callers then shorten or replace it as the input requires.
void UrlParser::copy_base_path() { m_out.append(m_base->pathname_view()); }

void UrlParser::copy_base_query() {
  // A base without a query leaves m_query_begin untouched.
  if (m_base->m_query_begin == Url::Null) return;
  m_url.m_query_begin = static_cast<std::uint32_t>(m_out.size());
  m_out.append(m_base->m_href, m_base->m_query_begin, m_base->query_end() - m_base->m_query_begin);
}

}  // namespace lindevaart::web

/*
 * Implements Url's parse entry points, component getters, origin and the URL API setters over one
 * serialized string. A Url keeps its href plus offsets marking each component, so every getter is
 * a substring between two offsets. Each setter copies the Url into a UrlRecord of separate
 * component strings, changes what the standard's state override allows, and calls store_in, which
 * writes a fresh href and recomputes every offset. store_in builds into a new Url and moves it in
 * only at the end, so a failure before or inside it leaves the URL as it was.
 */
#include "web/url.h"


#include "web/percent.h"
#include "web/url_failure.h"
#include "web/url_host.h"
#include "web/url_parser.h"

namespace lindevaart::web {

// The URL as separate components, for the setters: they change one
// component and serialize the whole URL again
// (https://url.spec.whatwg.org/#concept-url-serializer).
struct UrlRecord {
  std::string scheme;
  Url::SchemeKind scheme_kind;
  std::string username;
  std::string password;
  HostKind host_kind;
  // The host as serialized, without its port; it is empty for both HostKind::None and
  // HostKind::Empty, and host_kind tells the two apart.
  std::string host;
  // -1 means null; any other value is written out in decimal by store_in.
  std::int32_t port;
  // The path alone, without the "/." that store_in puts before a "//" path when there is no host.
  std::string path;
  bool opaque_path;
  // nullopt means the component is absent; an empty string still serializes its "?" or "#".
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  explicit UrlRecord(const Url& url)
      : scheme(url.scheme()),
        scheme_kind(url.m_scheme_kind),
        username(url.username()),
        password(url.password()),
        host_kind(url.m_host_kind),
        host(url.hostname_view()),
        port(url.m_port),
        path(url.pathname_view()),
        opaque_path(url.m_opaque_path) {
    // query() and fragment() already drop the leading "?"/"#", and store_in puts them back.
    if (auto q = url.query()) query.emplace(*q);
    if (auto f = url.fragment()) fragment.emplace(*f);
  }

  [[nodiscard]] bool has_credentials() const { return !username.empty() || !password.empty(); }

  // https://url.spec.whatwg.org/#potentially-strip-trailing-spaces-from-an-opaque-path
  void strip_trailing_spaces_from_opaque_path() {
    // Example: "sc:a #b" with its fragment removed has an opaque path "a " and no query, so it
    // becomes "sc:a".
    if (!opaque_path || fragment || query) return;
    while (!path.empty() && path.back() == ' ') path.pop_back();
  }

  // Serializes into `url`; false when the result would not fit the
  // URL's 32-bit offsets (the URL is then left alone).
  bool store_in(Url& url) const {
    // The extra 16 bytes cover the separators one serialization can add (":", "//", ":" and "@"
    // around credentials, ":" before the port digits, "?" and "#") or "/." in the branch without a
    // host.
    const std::size_t size = scheme.size() + username.size() + password.size() + host.size() + path.size() +
                             (query ? query->size() : 0) + (fragment ? fragment->size() : 0) + 16;
    // The check runs before anything is written, so a false answer leaves `url` untouched.
    if (size > UrlParser::MaxInputLength * 4) return false;
    // A default Url starts with m_query_begin and m_fragment_begin at Null, so an absent query or
    // fragment needs no further step.
    Url next;
    std::string& out = next.m_href;
    out.reserve(size);
    out.append(scheme);
    next.m_scheme_end = static_cast<std::uint32_t>(out.size());
    next.m_scheme_kind = scheme_kind;
    out.push_back(':');
    if (host_kind != HostKind::None) {
      out.append("//");
      out.append(username);
      // The username starts at m_scheme_end + 3, right after "://", which username() relies on.
      next.m_username_end = static_cast<std::uint32_t>(out.size());
      if (!password.empty()) {
        out.push_back(':');
        out.append(password);
      }
      // The "@" follows any credential, so a password alone serializes as "//:pw@host".
      if (has_credentials()) out.push_back('@');
      next.m_host_begin = static_cast<std::uint32_t>(out.size());
      out.append(host);
      next.m_host_end = static_cast<std::uint32_t>(out.size());
      if (port >= 0) {
        out.push_back(':');
        out.append(std::to_string(port));
      }
    } else {
      // Without a host all three offsets sit right after the ":", so host() and hostname_view()
      // come out empty.
      next.m_username_end = next.m_host_begin = next.m_host_end = static_cast<std::uint32_t>(out.size());
      // A "//x" path with no host would read back as an authority; putting "/." first keeps
      // "web+demo:/.//x" a path, and "/." lies before m_path_begin, outside the path.
      if (!opaque_path && path.size() > 1 && path[0] == '/' && path[1] == '/') out.append("/.");
    }
    next.m_host_kind = host_kind;
    next.m_port = port;
    next.m_opaque_path = opaque_path;
    next.m_path_begin = static_cast<std::uint32_t>(out.size());
    out.append(path);
    if (query) {
      next.m_query_begin = static_cast<std::uint32_t>(out.size());
      out.push_back('?');
      out.append(*query);
    }
    if (fragment) {
      next.m_fragment_begin = static_cast<std::uint32_t>(out.size());
      out.push_back('#');
      out.append(*fragment);
    }
    // The Url is moved in whole, so href and all offsets change together.
    url = std::move(next);
    return true;
  }
};

namespace {

constexpr bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool too_long(std::string_view value) { return value.size() > UrlParser::MaxInputLength; }

// The basic URL parser drops every ASCII tab and newline from its input,
// with a state override too (https://url.spec.whatwg.org/#concept-basic-url-parser
// step 3); `storage` holds the copy when one is needed.
std::string_view without_tab_or_newline(std::string_view value, std::string& storage) {
  // The input view comes back as it is when there is nothing to drop; otherwise the answer points
  // into `storage`, which must outlive it.
  if (value.find_first_of("\t\n\r") == std::string_view::npos) return value;
  storage.reserve(value.size());
  for (char c : value)
    if (c != '\t' && c != '\n' && c != '\r') storage.push_back(c);
  return storage;
}

}  // namespace

// --- Parsing -----------------------------------------------------------------

std::expected<Url, UrlError> Url::parse(std::string_view input, const Url* base) {
  auto url = UrlParser::parse(input, base);
  if (!url) return std::unexpected(to_error(url.error()));
  return std::move(*url);
}

std::expected<Url, UrlError> Url::parse(std::string_view input, std::string_view base) {
  auto base_url = UrlParser::parse(base, nullptr);
  // Any failure to parse the base is reported as InvalidBase, not as the base's own failure.
  if (!base_url) return std::unexpected(to_error(UrlFailure::InvalidBase));
  return parse(input, &*base_url);
}

bool Url::can_parse(std::string_view input, const Url* base) {
  return UrlParser::parse(input, base).has_value();
}

// --- Getters -----------------------------------------------------------------

std::uint32_t Url::authority_end() const {
  // With no host the authority is empty and ends just past the ":".
  return m_host_kind == HostKind::None ? m_scheme_end + 1 : m_path_begin;
}

std::uint32_t Url::path_end() const {
  if (m_query_begin != Null) return m_query_begin;
  if (m_fragment_begin != Null) return m_fragment_begin;
  return static_cast<std::uint32_t>(m_href.size());
}

std::uint32_t Url::query_end() const {
  return m_fragment_begin != Null ? m_fragment_begin : static_cast<std::uint32_t>(m_href.size());
}

std::string_view Url::scheme() const { return std::string_view(m_href).substr(0, m_scheme_end); }

// Includes the ":" at m_scheme_end, as in "https:".
std::string Url::protocol() const { return m_href.substr(0, m_scheme_end + 1); }

std::string Url::username() const {
  if (m_host_kind == HostKind::None) return {};
  return m_href.substr(m_scheme_end + 3, m_username_end - (m_scheme_end + 3));
}

std::string Url::password() const {
  // With a password the text between username and host is ":" password "@".
  if (m_host_kind == HostKind::None || m_host_begin <= m_username_end + 1) return {};
  return m_href.substr(m_username_end + 1, m_host_begin - m_username_end - 2);
}

bool Url::includes_credentials() const {
  return m_host_kind != HostKind::None && m_host_begin > m_scheme_end + 3;
}

// The host runs to authority_end, so it includes ":port" when a port is serialized.
std::string Url::host() const { return m_href.substr(m_host_begin, authority_end() - m_host_begin); }

std::string_view Url::hostname_view() const {
  return std::string_view(m_href).substr(m_host_begin, m_host_end - m_host_begin);
}

std::string Url::hostname() const { return std::string(hostname_view()); }

std::optional<std::uint16_t> Url::port_number() const {
  if (m_port < 0) return std::nullopt;
  return static_cast<std::uint16_t>(m_port);
}

std::string Url::port() const {
  if (m_port < 0) return {};
  // Returns the port digits as they stand in href, between the ":" after the host and the path.
  return m_href.substr(m_host_end + 1, m_path_begin - m_host_end - 1);
}

std::string_view Url::pathname_view() const {
  return std::string_view(m_href).substr(m_path_begin, path_end() - m_path_begin);
}

std::string Url::pathname() const { return std::string(pathname_view()); }

std::optional<std::string_view> Url::query() const {
  if (m_query_begin == Null) return std::nullopt;
  return std::string_view(m_href).substr(m_query_begin + 1, query_end() - m_query_begin - 1);
}

std::optional<std::string_view> Url::fragment() const {
  if (m_fragment_begin == Null) return std::nullopt;
  // The fragment comes last, so it runs to the end of href.
  return std::string_view(m_href).substr(m_fragment_begin + 1);
}

std::string Url::search() const {
  const auto q = query();
  // A present but empty query gives "" just as a null one does; query() tells the two apart.
  if (!q || q->empty()) return {};
  return "?" + std::string(*q);
}

std::string Url::hash() const {
  const auto f = fragment();
  if (!f || f->empty()) return {};
  return "#" + std::string(*f);
}

// https://url.spec.whatwg.org/#concept-url-origin, serialized
// (https://html.spec.whatwg.org/multipage/browsers.html#ascii-serialisation-of-an-origin).
std::string Url::origin() const {
  switch (m_scheme_kind) {
    case SchemeKind::Http:
    case SchemeKind::Https:
    case SchemeKind::Ws:
    case SchemeKind::Wss:
    case SchemeKind::Ftp: {
      std::string out(scheme());
      out.append("://");
      // Copies the host together with its ":port", which is present only when a port is
      // serialized.
      out.append(m_href, m_host_begin, m_path_begin - m_host_begin);
      return out;
    }
    case SchemeKind::File:
      return "null";
    case SchemeKind::NotSpecial:
      break;
  }
  if (scheme() == "blob") {
    // A blob URL without an entry in the blob store takes the origin of
    // the URL in its path, when that one is http(s).
    auto inner = UrlParser::parse(pathname_view(), nullptr);
    if (inner && (inner->m_scheme_kind == SchemeKind::Http || inner->m_scheme_kind == SchemeKind::Https))
      return inner->origin();
  }
  return "null";
}

// --- Setters -----------------------------------------------------------------

bool Url::set_href(std::string_view value) {
  auto url = UrlParser::parse(value, nullptr);
  if (!url) return false;
  *this = std::move(*url);
  return true;
}

// https://url.spec.whatwg.org/#dom-url-protocol: the scheme start state with
// a state override, on the value followed by ":".
bool Url::set_protocol(std::string_view value) {
  std::string storage;
  value = without_tab_or_newline(value, storage);
  // An empty value fails, as does one that does not start with a letter; the length check measures
  // the value after tabs and newlines are gone.
  if (value.empty() || !is_alpha(value[0]) || too_long(value)) return false;
  std::size_t i = 1;
  while (i < value.size() && (is_alpha(value[i]) || is_digit(value[i]) || value[i] == '+' || value[i] == '-' ||
                              value[i] == '.'))
    ++i;
  // Text after the scheme is ignored only when a ":" ends the scheme: "https:foo" sets "https",
  // while "ht tp" fails.
  if (i < value.size() && value[i] != ':') return false;
  std::string scheme(value.substr(0, i));
  for (char& c : scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  const SchemeKind kind = UrlParser::scheme_kind(scheme);
  // Between special and non-special schemes, and toward "file" from a URL
  // with credentials or a port, the standard keeps the URL as it is.
  if (is_special() != (kind != SchemeKind::NotSpecial)) return true;
  if ((includes_credentials() || m_port >= 0) && kind == SchemeKind::File) return true;
  if (m_scheme_kind == SchemeKind::File && m_host_kind == HostKind::Empty) return true;
  UrlRecord record(*this);
  record.scheme = std::move(scheme);
  record.scheme_kind = kind;
  if (record.port == UrlParser::default_port(kind)) record.port = -1;
  return record.store_in(*this);
}

// https://url.spec.whatwg.org/#cannot-have-a-username-password-port
static bool cannot_have_credentials_or_port(const Url& url) {
  return url.host_kind() == HostKind::None || url.host_kind() == HostKind::Empty ||
         url.scheme() == "file";
}

bool Url::set_username(std::string_view value) {
  // Ignored values answer true without touching the URL.
  if (cannot_have_credentials_or_port(*this)) return true;
  if (too_long(value)) return false;
  UrlRecord record(*this);
  // The value is not stripped of tabs or newlines; these get percent-encoded, because the Userinfo
  // set holds every C0 control.
  record.username = percent_encode(value, PercentEncodeSet::Userinfo);
  return record.store_in(*this);
}

bool Url::set_password(std::string_view value) {
  if (cannot_have_credentials_or_port(*this)) return true;
  if (too_long(value)) return false;
  UrlRecord record(*this);
  record.password = percent_encode(value, PercentEncodeSet::Userinfo);
  return record.store_in(*this);
}

namespace {

enum class HostOverride : bool { Host, Hostname };

// The host state (or, for file URLs, the file host state) with a state
// override; for the host setter also the port state after a ":".
// https://url.spec.whatwg.org/#host-state, #file-host-state, #port-state
bool parse_host_with_override(UrlRecord& record, std::string_view value, HostOverride mode) {
  const bool special = record.scheme_kind != Url::SchemeKind::NotSpecial;
  if (record.scheme_kind == Url::SchemeKind::File) {
    // A file host ends at the first "/", "\", "?" or "#"; whatever follows is ignored, and no port
    // is read.
    std::size_t end = 0;
    while (end < value.size() && value[end] != '/' && value[end] != '\\' && value[end] != '?' && value[end] != '#')
      ++end;
    std::string host;
    HostKind kind = HostKind::Empty;
    if (end != 0) {
      auto parsed = append_host(host, value.substr(0, end), HostSyntax::Special);
      if (!parsed) return false;
      kind = *parsed;
      if (host == "localhost") {
        host.clear();
        kind = HostKind::Empty;
      }
    }
    record.host = std::move(host);
    record.host_kind = kind;
    return true;
  }

  std::size_t end = 0;
  bool inside_brackets = false;
  bool colon = false;
  for (; end < value.size(); ++end) {
    const char c = value[end];
    // A ":" inside "[...]" belongs to an IPv6 address, so "[::1]:8080" splits after the "]".
    if (c == ':' && !inside_brackets) {
      colon = true;
      break;
    }
    // A backslash ends the host only for special schemes.
    if (c == '/' || c == '?' || c == '#' || (special && c == '\\')) break;
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
  }
  const std::string_view buffer = value.substr(0, end);
  if (colon) {
    // The hostname setter never takes a port, so "h:80" fails there; an empty host before a ":"
    // fails in both setters.
    if (buffer.empty() || mode == HostOverride::Hostname) return false;
  } else {
    if (special && buffer.empty()) return false;
    // A non-special URL with credentials or a port keeps its host when given an empty one, and the
    // call answers true.
    if (buffer.empty() && (record.has_credentials() || record.port >= 0)) return true;
  }
  std::string host;
  auto kind = append_host(host, buffer, special ? HostSyntax::Special : HostSyntax::NotSpecial);
  if (!kind) return false;
  record.host = std::move(host);
  record.host_kind = *kind;
  if (!colon) return true;

  // The port state with a state override ends at the first non-digit.
  std::size_t digits_end = end + 1;
  while (digits_end < value.size() && is_digit(value[digits_end])) ++digits_end;
  // A ":" without digits keeps the old port, while the new host is still taken.
  if (digits_end == end + 1) return true;
  auto port = UrlParser::parse_port(value.substr(end + 1, digits_end - end - 1));
  if (!port) return false;
  record.port = *port == UrlParser::default_port(record.scheme_kind) ? -1 : *port;
  return true;
}

}  // namespace

bool Url::set_host(std::string_view value) {
  if (m_opaque_path) return true;
  if (too_long(value)) return false;
  std::string storage;
  value = without_tab_or_newline(value, storage);
  UrlRecord record(*this);
  const bool ok = parse_host_with_override(record, value, HostOverride::Host);
  // A host taken before a failing port stays, as in the standard.
  if (!record.store_in(*this)) return false;
  return ok;
}

bool Url::set_hostname(std::string_view value) {
  if (m_opaque_path) return true;
  if (too_long(value)) return false;
  std::string storage;
  value = without_tab_or_newline(value, storage);
  UrlRecord record(*this);
  // Unlike set_host, any failure returns before store_in, so the URL stays as it was.
  if (!parse_host_with_override(record, value, HostOverride::Hostname)) return false;
  return record.store_in(*this);
}

bool Url::set_port(std::string_view value) {
  if (cannot_have_credentials_or_port(*this)) return true;
  UrlRecord record(*this);
  // This check runs before tabs and newlines are removed: an empty value clears the port, while
  // "\t" only becomes empty afterwards and leaves the URL unchanged.
  if (value.empty()) {
    record.port = -1;
    return record.store_in(*this);
  }
  std::string storage;
  value = without_tab_or_newline(value, storage);
  std::size_t digits_end = 0;
  while (digits_end < value.size() && is_digit(value[digits_end])) ++digits_end;
  // With no leading digit, as in "abc", the value is ignored and the answer is true.
  if (digits_end == 0) return true;
  auto port = UrlParser::parse_port(value.substr(0, digits_end));
  if (!port) return false;
  // A scheme's default port is stored as null: "443" on an https URL clears the port.
  record.port = *port == UrlParser::default_port(m_scheme_kind) ? -1 : *port;
  return record.store_in(*this);
}

// https://url.spec.whatwg.org/#dom-url-pathname: the path start state with a
// state override, on an emptied path.
bool Url::set_pathname(std::string_view value) {
  if (m_opaque_path) return true;
  if (too_long(value)) return false;
  std::string storage;
  value = without_tab_or_newline(value, storage);
  UrlRecord record(*this);
  record.path.clear();
  std::size_t p = 0;
  const bool special = is_special();
  // An empty value on a non-special URL leaves an empty path when there is a host, and "/" when
  // there is none.
  if (value.empty() && !special) {
    if (m_host_kind == HostKind::None) record.path = "/";
  } else {
    // One leading "/" (or "\" for special schemes) is skipped before the text goes to append_path,
    // as the path start state consumes it.
    if (!value.empty() && (value[0] == '/' || (special && value[0] == '\\'))) p = 1;
    UrlParser::append_path(record.path, 0, value, p, m_scheme_kind, UrlParser::PathMode::StateOverride);
  }
  return record.store_in(*this);
}

namespace {

// https://url.spec.whatwg.org/#dom-url-search and #dom-url-hash: empty
// removes the component; otherwise one leading "?"/"#" goes and the rest is
// parsed in the query or fragment state with a state override, where a "#"
// is text.
bool set_query_or_fragment(Url& url, std::string_view value, std::optional<std::string> UrlRecord::*component,
                           char prefix, PercentEncodeSet set) {
  if (too_long(value)) return false;
  UrlRecord record(url);
  if (value.empty()) {
    (record.*component).reset();
    record.strip_trailing_spaces_from_opaque_path();
    return record.store_in(url);
  }
  if (value.front() == prefix) value.remove_prefix(1);
  std::string storage;
  // The length check above measured the raw value; tabs and newlines are dropped only now, before
  // encoding.
  record.*component = percent_encode(without_tab_or_newline(value, storage), set);
  return record.store_in(url);
}

}  // namespace

bool Url::set_search(std::string_view value) {
  return set_query_or_fragment(*this, value, &UrlRecord::query, '?',
                               is_special() ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query);
}

bool Url::set_hash(std::string_view value) {
  return set_query_or_fragment(*this, value, &UrlRecord::fragment, '#', PercentEncodeSet::Fragment);
}

}  // namespace lindevaart::web

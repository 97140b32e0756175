#pragma once
// WHATWG URL Standard (https://url.spec.whatwg.org/): the basic URL parser,
// the serializer, the component accessors and setters of the URL API, and
// the origin. Errors are values; nothing here throws.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/expected.h"

namespace lindevaart::web {

struct UrlError {
  std::string message;  // "Invalid URL: " and what was wrong, in words
};

// What a URL's host is (https://url.spec.whatwg.org/#concept-host).
enum class HostKind : std::uint8_t {
  None,    // null host: "mailto:x", "sc:/path"
  Empty,   // the empty host: "file:///tmp", "sc:///x"
  Domain,  // an ASCII domain after IDNA
  Ipv4,
  Ipv6,    // serialized with its brackets
  Opaque,  // the host of a non-special URL
};

class Url {
 public:
  // The basic URL parser, with an optional base URL. The input is taken as
  // UTF-8; byte sequences that are not UTF-8 count as U+FFFD.
  [[nodiscard]] static std::expected<Url, UrlError> parse(std::string_view input,
                                                          const Url* base = nullptr);
  [[nodiscard]] static std::expected<Url, UrlError> parse(std::string_view input,
                                                          std::string_view base);
  [[nodiscard]] static bool can_parse(std::string_view input, const Url* base = nullptr);

  // Component accessors with the getters' semantics of the URL API.
  [[nodiscard]] const std::string& href() const { return m_href; }
  [[nodiscard]] std::string protocol() const;     // "https:"
  [[nodiscard]] std::string_view scheme() const;  // "https"
  [[nodiscard]] std::string username() const;
  [[nodiscard]] std::string password() const;
  [[nodiscard]] std::string host() const;      // host[:port]
  [[nodiscard]] std::string hostname() const;
  [[nodiscard]] std::string port() const;      // "" when default or absent
  [[nodiscard]] std::string pathname() const;
  [[nodiscard]] std::string search() const;    // "" or "?..."
  [[nodiscard]] std::string hash() const;      // "" or "#..."
  [[nodiscard]] std::string origin() const;    // ASCII serialization, "null" for opaque
  [[nodiscard]] bool has_opaque_path() const { return m_opaque_path; }
  [[nodiscard]] bool is_special() const { return m_scheme_kind != SchemeKind::NotSpecial; }

  // The record behind the getters, without copies: the host as serialized
  // (no port), the port number when not null, and the query and fragment
  // without their "?"/"#" (nullopt when null, which differs from empty).
  [[nodiscard]] HostKind host_kind() const { return m_host_kind; }
  [[nodiscard]] std::string_view hostname_view() const;
  [[nodiscard]] std::string_view pathname_view() const;
  [[nodiscard]] std::optional<std::uint16_t> port_number() const;
  [[nodiscard]] std::optional<std::string_view> query() const;
  [[nodiscard]] std::optional<std::string_view> fragment() const;
  [[nodiscard]] bool includes_credentials() const;

  // Setters of the URL API: each runs the basic URL parser with the state
  // override the standard names for it. They answer false when the
  // standard's algorithm fails; the URL is then unchanged, except that the
  // host setter keeps a host it already took when the port after it fails
  // (as the standard does). Values the standard ignores (a port on a file
  // URL, a host on an opaque path, ...) leave the URL unchanged and answer
  // true.
  bool set_href(std::string_view value);
  bool set_protocol(std::string_view value);
  bool set_username(std::string_view value);
  bool set_password(std::string_view value);
  bool set_host(std::string_view value);
  bool set_hostname(std::string_view value);
  bool set_port(std::string_view value);
  bool set_pathname(std::string_view value);
  bool set_search(std::string_view value);
  bool set_hash(std::string_view value);

  friend bool operator==(const Url& a, const Url& b) { return a.m_href == b.m_href; }

  enum class SchemeKind : std::uint8_t { NotSpecial, Http, Https, Ws, Wss, Ftp, File };

 private:
  friend class UrlParser;
  friend struct UrlRecord;
  static constexpr std::uint32_t Null = UINT32_MAX;

  Url() = default;

  // Where the authority part ends: the path's start, less the "/." that the
  // serializer puts before a path starting with "//" when there is no host.
  [[nodiscard]] std::uint32_t authority_end() const;
  [[nodiscard]] std::uint32_t path_end() const;
  [[nodiscard]] std::uint32_t query_end() const;

  // The serialized URL, with where each component lies:
  //   scheme ":" ["//" [username [":" password] "@"] host [":" port]] path ["?" query] ["#" fragment]
  std::string m_href;
  std::uint32_t m_scheme_end = 0;    // the ":" after the scheme
  std::uint32_t m_username_end = 0;  // username is [m_scheme_end + 3, m_username_end)
  std::uint32_t m_host_begin = 0;
  std::uint32_t m_host_end = 0;
  std::uint32_t m_path_begin = 0;
  std::uint32_t m_query_begin = Null;     // the "?"
  std::uint32_t m_fragment_begin = Null;  // the "#"
  std::int32_t m_port = -1;               // -1: null
  HostKind m_host_kind = HostKind::None;
  SchemeKind m_scheme_kind = SchemeKind::NotSpecial;
  bool m_opaque_path = false;
};

// "domain to ASCII" of the URL Standard (UTS #46 through ICU), including
// the standard's checks after ToASCII. Used by the host parser; exposed for
// conformance tests.
[[nodiscard]] std::expected<std::string, UrlError> domain_to_ascii(std::string_view domain,
                                                                   bool be_strict = false);

}  // namespace lindevaart::web

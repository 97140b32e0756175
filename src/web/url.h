#pragma once
// WHATWG URL Standard (https://url.spec.whatwg.org/): the basic URL parser,
// the serializer and the component accessors. Errors are values.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/expected.h"

namespace lindevaart::web {

struct UrlError {
  std::string message;  // e.g. "Invalid URL"
};

class Url {
 public:
  // The basic URL parser, with an optional base URL.
  [[nodiscard]] static std::expected<Url, UrlError> parse(std::string_view input,
                                                          const Url* base = nullptr);
  [[nodiscard]] static std::expected<Url, UrlError> parse(std::string_view input,
                                                          std::string_view base);

  // Component accessors with the getters' semantics of the URL API.
  [[nodiscard]] const std::string& href() const { return m_href; }
  [[nodiscard]] std::string protocol() const;  // "https:"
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
  [[nodiscard]] bool has_opaque_path() const;
  [[nodiscard]] bool is_special() const;

  friend bool operator==(const Url& a, const Url& b) { return a.m_href == b.m_href; }

 private:
  // The serialized URL; the parser also records where each component lies.
  // (Layout of the private part is the parser's own business.)
  std::string m_href;
};

// "domain to ASCII" of the URL Standard (UTS #46 through ICU), with
// beStrict false. Used by the host parser; exposed for conformance tests.
[[nodiscard]] std::expected<std::string, UrlError> domain_to_ascii(std::string_view domain,
                                                                   bool be_strict = false);

}  // namespace lindevaart::web

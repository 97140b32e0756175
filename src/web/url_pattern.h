#pragma once
// URL Pattern Standard (https://urlpattern.spec.whatwg.org/): a pattern over
// the eight components of a URL, built from a constructor string (with an
// optional base URL) or from a dictionary, tested against URLs with test()
// and exec(). Errors are values: where the standard throws a TypeError, the
// functions answer an Error; nothing here throws. (Where JavaScript throws for
// test()/exec() of a dictionary together with a base URL, this API has no
// such form: a dictionary carries its base URL as a member.)
//
// Custom regular-expression groups, "(...)", are served by std::regex
// (ECMAScript grammar). It lacks what the standard's "v" flag grammar adds:
// named groups "(?<n>...)", lookbehind, "\p{...}" and "\u{...}" escapes, and
// set operations in classes; patterns using them fail to compile.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "support/error.h"
#include "web/url.h"
#include "web/url_pattern_canonical.h"
#include "web/url_pattern_component.h"

namespace lindevaart::web {

struct UrlPatternOptions {
  bool ignore_case = false;  // applies to pathname, search and hash
};

struct UrlPatternComponentResult {
  std::string input;
  // Group name and value, in pattern order; no value where the group took no
  // part in the match (JavaScript's undefined).
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;
};

using UrlPatternInput = std::variant<std::string, UrlPatternInit>;

struct UrlPatternResult {
  std::vector<UrlPatternInput> inputs;
  UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;
};

class UrlPattern {
 public:
  // A constructor string such as "https://example.com/:id"; without a base
  // URL it must name a protocol.
  [[nodiscard]] static Result<UrlPattern> create(std::string_view input,
                                                 UrlPatternOptions options = {});
  [[nodiscard]] static Result<UrlPattern> create(std::string_view input, std::string_view base_url,
                                                 UrlPatternOptions options = {});
  // A dictionary; absent members match anything ("*").
  [[nodiscard]] static Result<UrlPattern> create(const UrlPatternInit& init,
                                                 UrlPatternOptions options = {});

  // The quick form for a URL already parsed: no copies, no groups.
  [[nodiscard]] bool test(const Url& url) const noexcept;
  // A URL text (with an optional base URL) or a dictionary; input that is
  // not a valid URL, or a dictionary whose values fail to canonicalise,
  // does not match.
  [[nodiscard]] bool test(std::string_view input,
                          std::optional<std::string_view> base_url = std::nullopt) const noexcept;
  [[nodiscard]] bool test(const UrlPatternInit& input) const noexcept;

  // The match with each component's input and groups; nothing when it
  // does not match (or memory runs out).
  [[nodiscard]] std::optional<UrlPatternResult> exec(const Url& url) const noexcept;
  [[nodiscard]] std::optional<UrlPatternResult> exec(
      std::string_view input,
      std::optional<std::string_view> base_url = std::nullopt) const noexcept;
  [[nodiscard]] std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const noexcept;

  // The normalised pattern string of each component.
  [[nodiscard]] const std::string& protocol() const { return m_protocol.pattern_string; }
  [[nodiscard]] const std::string& username() const { return m_username.pattern_string; }
  [[nodiscard]] const std::string& password() const { return m_password.pattern_string; }
  [[nodiscard]] const std::string& hostname() const { return m_hostname.pattern_string; }
  [[nodiscard]] const std::string& port() const { return m_port.pattern_string; }
  [[nodiscard]] const std::string& pathname() const { return m_pathname.pattern_string; }
  [[nodiscard]] const std::string& search() const { return m_search.pattern_string; }
  [[nodiscard]] const std::string& hash() const { return m_hash.pattern_string; }
  [[nodiscard]] bool has_regexp_groups() const;

 private:
  UrlPattern() = default;
  struct Values;  // the eight component values of a URL to match
  [[nodiscard]] bool test_values(const Values& values) const noexcept;
  [[nodiscard]] std::optional<UrlPatternResult> exec_values(const Values& values,
                                                            std::vector<UrlPatternInput> inputs) const;

  url_pattern::Component m_protocol, m_username, m_password, m_hostname, m_port, m_pathname,
      m_search, m_hash;
};

}  // namespace lindevaart::web

#pragma once
// URL Pattern Standard: canonicalisation of component values
// (https://urlpattern.spec.whatwg.org/#canon-encoding-callbacks) through the
// URL parser, and "process a URLPatternInit".
#include <optional>
#include <string>
#include <string_view>

#include "support/error.h"

namespace lindevaart::web {

// The dictionary form of a URL pattern or of a URL to match: each member
// absent or a text.
struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  std::optional<std::string> base_url;

  friend bool operator==(const UrlPatternInit&, const UrlPatternInit&) = default;
};

namespace url_pattern {

[[nodiscard]] Result<std::string> canonicalize_protocol(std::string_view value);
[[nodiscard]] Result<std::string> canonicalize_username(std::string_view value);
[[nodiscard]] Result<std::string> canonicalize_password(std::string_view value);
[[nodiscard]] Result<std::string> canonicalize_hostname(std::string_view value);
[[nodiscard]] Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
[[nodiscard]] Result<std::string> canonicalize_port(std::string_view value,
                                                    std::optional<std::string_view> protocol);
[[nodiscard]] Result<std::string> canonicalize_pathname(std::string_view value);
[[nodiscard]] Result<std::string> canonicalize_opaque_pathname(std::string_view value);
[[nodiscard]] Result<std::string> canonicalize_search(std::string_view value);
[[nodiscard]] Result<std::string> canonicalize_hash(std::string_view value);

[[nodiscard]] bool is_special_scheme(std::string_view scheme) noexcept;
[[nodiscard]] std::string_view default_port(std::string_view scheme) noexcept;  // "" if none

// Whether values are patterns (kept as written) or URL parts (canonicalised).
enum class InitType { Pattern, Url };

// "process a URLPatternInit" with every default member absent.
[[nodiscard]] Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type);

}  // namespace url_pattern
}  // namespace lindevaart::web

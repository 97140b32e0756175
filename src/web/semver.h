#pragma once
// Semantic versions: the syntax of Semantic Versioning 2.0.0, and the order
// the updater uses (pre-release precedence as in SemVer 2.0.0 §11; unlike
// SemVer, the build part takes part in the order when all else is equal).
#include <compare>
#include <cstdint>
#include "support/expected.h"
#include <string>
#include <string_view>

namespace lindevaart::web {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;    // without the leading "-", empty when absent
  std::string build;  // without the leading "+", empty when absent

  // Strict SemVer 2.0.0 syntax: "1.2.3", "1.2.3-rc.1+build.5".
  [[nodiscard]] static std::expected<Version, std::string> parse(std::string_view text);
  // Normalised text: major.minor.patch[-pre][+build].
  [[nodiscard]] std::string to_string() const;

  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) {
    return (a <=> b) == std::strong_ordering::equal;
  }
};

// Drops every leading "v" ("vv1.0.0" -> "1.0.0").
[[nodiscard]] std::string_view strip_leading_v(std::string_view text);

}  // namespace lindevaart::web

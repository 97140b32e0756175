#pragma once
// URL Pattern Standard (https://urlpattern.spec.whatwg.org/#parsing-patterns):
// the pattern parser that turns one component's pattern string into a part
// list, and the two texts generated from a part list: the regular
// expression with its group names, and the normalised pattern string.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace lindevaart::web::url_pattern {

enum class PartType : std::uint8_t { FixedText, Regexp, SegmentWildcard, FullWildcard };
enum class PartModifier : std::uint8_t { None, Optional, ZeroOrMore, OneOrMore };

struct Part {
  PartType type;
  std::string value;  // fixed text, or the regexp of a Regexp part
  PartModifier modifier = PartModifier::None;
  std::string name;
  std::string prefix;
  std::string suffix;
};

enum class CaseSensitivity : std::uint8_t { Sensitive, Insensitive };

struct Options {
  std::string_view delimiter;  // "" or one code point
  std::string_view prefix;     // "" or one code point
  CaseSensitivity case_sensitivity = CaseSensitivity::Sensitive;
};

inline constexpr Options DefaultOptions{"", ""};
inline constexpr Options HostnameOptions{".", ""};
inline constexpr Options PathnameOptions{"/", "/"};

// The component's canonicalisation, applied to every piece of fixed text.
using EncodingCallback = std::function<Result<std::string>(std::string_view)>;

inline constexpr std::string_view FullWildcardRegexp = ".*";

[[nodiscard]] Result<std::vector<Part>> parse_pattern_string(std::string_view input,
                                                             const Options& options,
                                                             const EncodingCallback& encode);

struct RegexpAndNames {
  std::string regexp;
  std::vector<std::string> names;
};
[[nodiscard]] RegexpAndNames generate_regexp_and_names(const std::vector<Part>& parts,
                                                       const Options& options);
[[nodiscard]] std::string generate_pattern_string(const std::vector<Part>& parts,
                                                  const Options& options);

[[nodiscard]] std::string segment_wildcard_regexp(const Options& options);
[[nodiscard]] std::string escape_regexp_string(std::string_view input);
[[nodiscard]] std::string escape_pattern_string(std::string_view input);
[[nodiscard]] std::string_view modifier_to_string(PartModifier modifier);

}  // namespace lindevaart::web::url_pattern

/*
 * Compiles one pattern string into a Component. It parses the string into parts with the given
 * encoding callback, then generates the regular expression and group names from those parts. It
 * builds a matcher from the parts and that expression, and regenerates the normalised pattern
 * string. Errors from parsing or from matcher compilation are returned unchanged.
 */
#include "web/url_pattern_component.h"

#include <algorithm>

namespace lindevaart::web::url_pattern {

Result<Component> compile_component(std::string_view input, const EncodingCallback& encode,
                                    const Options& options) {
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return std::unexpected(parts.error());
  auto [regexp, names] = generate_regexp_and_names(*parts, options);
  auto matcher = ComponentMatcher::compile(*parts, options, regexp);
  if (!matcher) return std::unexpected(matcher.error());
  Component component{generate_pattern_string(*parts, options), std::move(regexp),
                      std::move(names), false, std::move(*matcher)};
  // True when at least one part is a custom regular-expression group, such as "(\\d+)". Other part
  // types leave it false.
  component.has_regexp_groups = std::any_of(parts->begin(), parts->end(), [](const Part& p) {
    return p.type == PartType::Regexp;
  });
  return component;
}

// Runs the compiled protocol pattern against each special scheme name. It answers true as soon as
// one of the six matches, so "http{s}?" or "*" counts as special.
bool matches_special_scheme(const ComponentMatcher& protocol) noexcept {
  for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"})
    if (protocol.test(scheme)) return true;
  return false;
}

}  // namespace lindevaart::web::url_pattern

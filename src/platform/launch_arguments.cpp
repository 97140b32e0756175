/*
 * Picks out of the launch arguments those whose leading URL scheme is one of the declared schemes.
 * `scheme_of` checks and lower-cases the part before the first colon, and `scheme_links` compares
 * it with each declared scheme regardless of case, keeping matching arguments unchanged and in
 * order.
 */
#include "platform/launch_arguments.h"

#include <algorithm>

namespace lindevaart::platform {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

// The scheme of `text`, lower-cased, or empty when it has none.
std::string scheme_of(std::string_view text) {
  const auto colon = text.find(':');
  // No colon, a colon at index 0, or a first character that is not a letter all mean no scheme,
  // e.g. ":x" and "1ab:x" give empty.
  if (colon == std::string_view::npos || colon == 0 || !alpha(text[0])) return {};
  std::string scheme;
  for (char c : text.substr(0, colon)) {
    if (!alpha(c) && !digit(c) && c != '+' && c != '-' && c != '.') return {};
    scheme += lower(c);
  }
  return scheme;
}

}  // namespace

std::vector<std::string> scheme_links(const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& schemes) {
  std::vector<std::string> links;
  for (const auto& argument : arguments) {
    const std::string scheme = scheme_of(argument);
    if (scheme.empty()) continue;
    const bool declared = std::ranges::any_of(schemes, [&](const std::string& s) {
      // Only the declared side needs lowering because `scheme` is already lower-case. `equal` also
      // needs equal length, so "Foo" matches "foo:bar" but "fo" does not.
      return std::ranges::equal(s, scheme, [](char a, char b) { return lower(a) == b; });
    });
    // The argument is kept as given, not lower-cased, and repeats are kept.
    if (declared) links.push_back(argument);
  }
  return links;
}

}  // namespace lindevaart::platform

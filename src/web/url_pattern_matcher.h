#pragma once
// Matching one URL Pattern component against one component of a URL.
//
// The standard defines matching through the component's generated regular
// expression (ECMAScript, flags "v" or "vi"). This matcher gives the same
// answers and groups with less work: a lone full wildcard needs no regular
// expression, fixed text is a string comparison, and part lists without
// custom regular-expression groups run on a small backtracking machine
// compiled from the parts, which follows ECMAScript's matching order
// (greedy ".*", lazy "[^/]+?", the empty-iteration check of quantifiers).
// Only components with custom groups, "(...)", use std::regex.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"
#include "web/url_pattern_parser.h"

namespace lindevaart::web::url_pattern {

// One group value per name of the component; nullopt where the group took
// no part in the match (JavaScript's undefined).
using Groups = std::vector<std::optional<std::string>>;

// Which engine serves a component: the quickest that can, or std::regex
// for every component (to cross-check the others against it).
enum class MatchEngine { Fastest, StdRegex };

class ComponentMatcher {
 public:
  [[nodiscard]] static Result<ComponentMatcher> compile(const std::vector<Part>& parts,
                                                        const Options& options,
                                                        const std::string& regexp,
                                                        MatchEngine engine = MatchEngine::Fastest);

  [[nodiscard]] bool test(std::string_view input) const noexcept;
  // A lone full wildcard: it matches every input without a line terminator,
  // which a parsed URL's components never contain.
  [[nodiscard]] bool is_full_wildcard() const noexcept { return m_kind == Kind::FullWildcard; }
  // nullopt: no match. Otherwise the groups in name-list order.
  [[nodiscard]] std::optional<Groups> exec(std::string_view input) const;

  // Inputs longer than this are not given to std::regex, whose recursive
  // matcher (libstdc++) takes some 300 bytes of stack per input character and
  // would overflow a thread's stack on long inputs; such inputs do not match.
  static constexpr std::size_t StdRegexInputLimit = 2048;

  struct Program;  // the backtracking machine's code
  struct Regex;    // the std::regex form

 private:
  enum class Kind : std::uint8_t { FixedText, FullWildcard, Program, Regex };
  // Returns false when there is no match; fills `groups` when given.
  bool run(std::string_view input, Groups* groups) const noexcept;

  Kind m_kind = Kind::FixedText;
  std::string m_fixed;
  std::shared_ptr<const Program> m_program;
  std::shared_ptr<const Regex> m_regex;
  std::size_t m_group_count = 0;
};

}  // namespace lindevaart::web::url_pattern

#pragma once
// Glob patterns matched against a whole text, case-sensitively.
//
// Path mode (labels, file paths): "*" and "?" stay inside one path segment
// (they never match "/"); "**" as a whole segment crosses any number of
// segments ("a/**/b" matches "a/b" and "a/x/y/b"; "**" alone matches every
// path). Text mode (URLs such as "https://*"): "*" and "**" match any
// sequence of characters, "/" included, and "?" any one character.
// Both modes: "[abc]", "[a-z]", "[!a-z]" (or "[^a-z]") match one character
// from (or not from) the class; a backslash takes the next character
// literally. Characters are Unicode code points of UTF-8 text; a byte that is
// not part of valid UTF-8 stands for itself.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace lindevaart::web {

enum class GlobMode { Path, Text };

class Glob {
 public:
  [[nodiscard]] static Result<Glob> compile(std::string_view pattern, GlobMode mode);

  [[nodiscard]] bool matches(std::string_view text) const noexcept;
  [[nodiscard]] const std::string& pattern() const { return m_pattern; }
  [[nodiscard]] GlobMode mode() const { return m_mode; }

  struct Token;  // the compiled form, private to the implementation

 private:
  std::string m_pattern;
  GlobMode m_mode = GlobMode::Path;
  std::vector<Token> m_tokens;
  std::vector<char32_t> m_class_data;  // ranges of all character classes, pairs of bounds
};

struct Glob::Token {
  enum class Kind : std::uint8_t {
    Literal,    // one code point
    AnyChar,    // "?"
    Class,      // "[...]": ranges in m_class_data[first, first + count)
    Star,       // "*" (path mode: not across "/")
    AnyString,  // any sequence, "/" included
    SkipGroup,  // may skip the next `count` tokens (the optional "x/" of "**/")
  };
  Kind kind;
  bool negated = false;
  char32_t ch = 0;
  std::uint32_t first = 0, count = 0;
};

}  // namespace lindevaart::web

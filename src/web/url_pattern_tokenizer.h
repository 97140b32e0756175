#pragma once
// URL Pattern Standard (https://urlpattern.spec.whatwg.org/#tokenizing):
// splits a pattern string into tokens. Positions are byte offsets into the
// UTF-8 input; the input must be valid UTF-8 (UrlPattern makes it so).
#include <cstdint>
#include <string_view>
#include <vector>

#include "support/error.h"

namespace lindevaart::web::url_pattern {

enum class TokenType : std::uint8_t {
  Open,           // "{"
  Close,          // "}"
  Regexp,         // "(...)", value without the parentheses
  Name,           // ":name", value without the colon
  Char,           // any other single code point
  EscapedChar,    // "\x", value without the backslash
  OtherModifier,  // "?" or "+"
  Asterisk,       // "*"
  End,
  InvalidChar,    // lenient policy only: where a strict tokenizer fails
};

struct Token {
  TokenType type;
  std::uint32_t index;     // where the token starts in the input
  std::string_view value;  // a view into the input
};

enum class TokenizePolicy { Strict, Lenient };

[[nodiscard]] Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

// "is a valid name code point" (JavaScript identifier characters).
[[nodiscard]] bool is_valid_name_code_point(char32_t c, bool first) noexcept;

// Decodes the code point at `at` (valid UTF-8 assumed; a stray byte counts
// as one unit) and answers it with the offset just past it.
struct CodePointAt {
  char32_t code_point;
  std::size_t next;
};
[[nodiscard]] CodePointAt code_point_at(std::string_view text, std::size_t at) noexcept;

}  // namespace lindevaart::web::url_pattern

/*
 * Splits a pattern string into tokens by walking its UTF-8 code points. Tokenizer::run adds one
 * token per code point it looks at; ':' and '(' hand off to name() and regexp(), which scan ahead
 * themselves. add records each token at m_index, the current token's start, then moves m_index on,
 * while m_next and m_cp hold the lookahead position and code point. Errors fail the run under the
 * strict policy and become InvalidChar tokens under the lenient one.
 */
#include "web/url_pattern_tokenizer.h"

#include <unicode/uchar.h>

namespace lindevaart::web::url_pattern {

// The length comes from the lead byte: below 0x80 one byte, from 0xC0 two, from 0xE0 three, from
// 0xF0 four. A continuation byte in lead position, or a sequence cut off by the end, decodes as
// U+FFFD and advances one byte. Example: C3 A9 gives (0xC3 & 0x1F) << 6 | 0x29 = 0xE9.
CodePointAt code_point_at(std::string_view text, std::size_t at) noexcept {
  const auto b0 = static_cast<unsigned char>(text[at]);
  const std::size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
  if (len == 1 || at + len > text.size()) return {b0 < 0x80 ? char32_t(b0) : U'\uFFFD', at + 1};
  // 0x7F >> len keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07.
  char32_t cp = b0 & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  return {cp, at + len};
}

bool is_valid_name_code_point(char32_t c, bool first) noexcept {
  // IdentifierStartChar / IdentifierPartChar of ECMAScript.
  if (c == U'$') return true;
  // Uses the ICU ID_Start and ID_Continue properties. Digits are ID_Continue but not ID_Start, so
  // a name can never begin with one.
  if (first) return c == U'_' || u_hasBinaryProperty(UChar32(c), UCHAR_ID_START);
  return c == U'\u200C' || c == U'\u200D' || u_hasBinaryProperty(UChar32(c), UCHAR_ID_CONTINUE);
}

namespace {

bool is_ascii(char32_t c) { return c < 0x80; }

// https://urlpattern.spec.whatwg.org/#tokenizer
class Tokenizer {
 public:
  Tokenizer(std::string_view input, TokenizePolicy policy) : m_input(input), m_policy(policy) {}

  // Each branch calls add or error, and both move m_index forward, so the loop always advances.
  Result<std::vector<Token>> run() {
    while (m_index < m_input.size()) {
      seek_and_get_next(m_index);
      if (m_cp == U'*') {
        add_default(TokenType::Asterisk);
      } else if (m_cp == U'+' || m_cp == U'?') {
        add_default(TokenType::OtherModifier);
      } else if (m_cp == U'\\') {
        // A backslash at the very end has nothing to escape.
        if (m_next == m_input.size()) {
          if (auto ok = error(m_next, m_index); !ok) return std::unexpected(ok.error());
          continue;
        }
        const std::size_t escaped_index = m_next;
        get_next();
        // The token starts at the backslash, but its value is only the escaped code point.
        add(TokenType::EscapedChar, m_next, escaped_index, m_next - escaped_index);
      } else if (m_cp == U'{') {
        add_default(TokenType::Open);
      } else if (m_cp == U'}') {
        add_default(TokenType::Close);
      } else if (m_cp == U':') {
        if (auto ok = name(); !ok) return std::unexpected(ok.error());
      } else if (m_cp == U'(') {
        if (auto ok = regexp(); !ok) return std::unexpected(ok.error());
      } else {
        add_default(TokenType::Char);
      }
    }
    // End is always appended, with an empty value at the input's length; the parser relies on it
    // as a sentinel.
    add(TokenType::End, m_index, m_index, 0);
    return std::move(m_tokens);
  }

 private:
  void get_next() {
    auto [cp, next] = code_point_at(m_input, m_next);
    m_cp = cp;
    m_next = next;
  }
  void seek_and_get_next(std::size_t index) {
    m_next = index;
    get_next();
  }
  // Records the token at m_index before moving it, so Token::index is the token's start.
  void add(TokenType type, std::size_t next_position, std::size_t value_position,
           std::size_t value_length) {
    m_tokens.push_back({type, static_cast<std::uint32_t>(m_index),
                        m_input.substr(value_position, value_length)});
    m_index = next_position;
  }
  void add_default(TokenType type) { add(type, m_next, m_index, m_next - m_index); }

  // "process a tokenizing error"
  Result<void> error(std::size_t next_position, std::size_t value_position) {
    // Strict aborts. Lenient emits the skipped text as InvalidChar and resumes at next_position.
    if (m_policy == TokenizePolicy::Strict)
      return fail("invalid pattern: unexpected character at position " +
                  std::to_string(value_position));
    add(TokenType::InvalidChar, next_position, value_position, next_position - value_position);
    return {};
  }

  // Consumes the longest run of name code points after ':', checking the first one with the
  // stricter start rule. An empty name, as in ": " or a trailing ':', is an error covering just
  // the colon.
  Result<void> name() {
    std::size_t position = m_next;
    const std::size_t start = position;
    while (position < m_input.size()) {
      seek_and_get_next(position);
      if (!is_valid_name_code_point(m_cp, position == start)) break;
      position = m_next;
    }
    if (position <= start) return error(start, m_index);
    add(TokenType::Name, position, start, position - start);
    return {};
  }

  // Scans to the matching ')' with a depth count, skipping escaped characters. Non-ASCII text, a
  // leading '?', a trailing backslash, a nested '(' not followed by '?', an unclosed group and
  // "()" are all errors covering just the opening '('.
  Result<void> regexp() {
    std::size_t depth = 1;
    std::size_t position = m_next;
    const std::size_t start = position;
    while (position < m_input.size()) {
      seek_and_get_next(position);
      if (!is_ascii(m_cp)) return error(start, m_index);
      if (position == start && m_cp == U'?') return error(start, m_index);
      if (m_cp == U'\\') {
        if (position == m_input.size() - 1) return error(start, m_index);
        get_next();
        if (!is_ascii(m_cp)) return error(start, m_index);
        position = m_next;
        continue;
      }
      if (m_cp == U')') {
        if (--depth == 0) {
          position = m_next;
          break;
        }
      } else if (m_cp == U'(') {
        ++depth;
        if (position == m_input.size() - 1) return error(start, m_index);
        // Peeks past the nested '(' without consuming it, then restores m_next.
        const std::size_t temporary = m_next;
        get_next();
        // Only non-capturing and assertion groups may be nested.
        if (m_cp != U'?') return error(start, m_index);
        m_next = temporary;
      }
      position = m_next;
    }
    if (depth != 0) return error(start, m_index);
    // position is just past the closing ')', so subtracting one more excludes it. For "(ab)",
    // start is 1 and position is 4, giving length 2.
    const std::size_t length = position - start - 1;
    if (length == 0) return error(start, m_index);
    add(TokenType::Regexp, position, start, length);
    return {};
  }

  std::string_view m_input;
  TokenizePolicy m_policy;
  std::vector<Token> m_tokens;
  std::size_t m_index = 0;
  std::size_t m_next = 0;
  char32_t m_cp = 0;
};

}  // namespace

Result<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
  return Tokenizer(input, policy).run();
}

}  // namespace lindevaart::web::url_pattern

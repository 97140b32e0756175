/*
 * Compiles a glob pattern into a flat token list plus one shared array of class ranges, and
 * matches whole texts against it by simulating a set of states. Compiler scans the pattern left to
 * right and appends tokens; compile stores the result in a Glob. matches reads the text one code
 * point at a time and keeps one flag per token index plus a final accept state. Pattern and text
 * are both decoded with next_code_point, so an invalid byte in one compares equal to the same byte
 * in the other.
 */
#include "web/glob.h"

#include <algorithm>

namespace lindevaart::web {
namespace {

using Token = Glob::Token;
using Kind = Token::Kind;

// Decodes one code point; an invalid or truncated sequence yields its first
// byte as a stand-in (mapped above the Unicode range so it equals no real
// code point but still matches itself).
char32_t next_code_point(std::string_view text, std::size_t& i) noexcept {
  const auto b0 = static_cast<unsigned char>(text[i]);
  auto invalid = [&] {
    ++i;
    return char32_t(0x110000 + b0);
  };
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // Length comes from the lead byte: 0x80 to 0xC1, which are continuation bytes and overlong
  // two-byte leads, get 0.
  int len = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 && b0 <= 0xDF ? 2 : 0;
  if (len == 0 || (b0 > 0xF4)) return invalid();
  if (i + len > text.size()) return invalid();
  // Keeps the lead byte's payload bits. Example: "é" is C3 A9; C3 & 0x1F is 3, and 3 << 6 | 0x29
  // gives 0xE9.
  char32_t cp = b0 & (0xFF >> (len + 1));
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return invalid();
    cp = cp << 6 | (b & 0x3F);
  }
  // Overlong forms, surrogates and values beyond U+10FFFF are not valid UTF-8.
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return invalid();
  i += len;
  return cp;
}

class Compiler {
 public:
  Compiler(std::string_view pattern, GlobMode mode, std::vector<Token>& tokens,
           std::vector<char32_t>& class_data)
      : m_p(pattern), m_mode(mode), m_tokens(tokens), m_class_data(class_data) {}

  // Each branch advances m_i, so the loop always ends.
  Result<void> run() {
    while (m_i < m_p.size()) {
      const char c = m_p[m_i];
      if (c == '*') {
        if (auto ok = star(); !ok) return ok;
      } else if (c == '?') {
        ++m_i;
        m_tokens.push_back({Kind::AnyChar});
      } else if (c == '[') {
        if (auto ok = char_class(); !ok) return ok;
      } else if (c == '\\') {
        // A trailing backslash fails; otherwise the next code point is literal, so "\*" matches
        // only "*".
        if (++m_i == m_p.size()) return fail("glob pattern ends with an escape: " + quoted());
        m_tokens.push_back({Kind::Literal, false, next_code_point(m_p, m_i)});
      } else {
        m_tokens.push_back({Kind::Literal, false, next_code_point(m_p, m_i)});
      }
    }
    return {};
  }

 private:
  std::string quoted() const { return "\"" + std::string(m_p) + "\""; }

  // The whole run of stars is consumed at once; in text mode any run becomes a single AnyString.
  Result<void> star() {
    std::size_t run = 0;
    const std::size_t start = m_i;
    while (m_i < m_p.size() && m_p[m_i] == '*') ++m_i, ++run;
    if (m_mode == GlobMode::Text) {
      m_tokens.push_back({Kind::AnyString});
      return {};
    }
    if (run == 1) {
      m_tokens.push_back({Kind::Star});
      return {};
    }
    // "**" crosses segments only as a whole segment; elsewhere its meaning
    // would be a guess, so it is refused.
    const bool at_segment_start = start == 0 || m_p[start - 1] == '/';
    const bool at_end = m_i == m_p.size();
    if (run != 2 || !at_segment_start || (!at_end && m_p[m_i] != '/'))
      return fail("recursive wildcard \"**\" must be a whole path segment in glob " + quoted());
    if (at_end) {
      m_tokens.push_back({Kind::AnyString});
    } else {
      // "**/": nothing, or any text that ends with "/".
      ++m_i;
      m_tokens.push_back({Kind::SkipGroup, false, 0, 0, 2});
      m_tokens.push_back({Kind::AnyString});
      m_tokens.push_back({Kind::Literal, false, U'/'});
    }
    return {};
  }

  // Each item is stored as a low/high pair, with a single character as equal bounds, so count is
  // twice the number of items.
  Result<void> char_class() {
    ++m_i;  // "["
    Token token{Kind::Class};
    token.first = static_cast<std::uint32_t>(m_class_data.size());
    if (m_i < m_p.size() && (m_p[m_i] == '!' || m_p[m_i] == '^')) {
      token.negated = true;
      ++m_i;
    }
    bool first_item = true;
    while (true) {
      if (m_i >= m_p.size()) return fail("unclosed character class in glob " + quoted());
      // A "]" right after "[" or "[!" is a member, so "[]a]" holds "]" and "a".
      if (m_p[m_i] == ']' && !first_item) {
        ++m_i;
        break;
      }
      first_item = false;
      char32_t low = class_char();
      if (low == char32_t(-1)) return fail("glob pattern ends with an escape: " + quoted());
      char32_t high = low;
      // A "-" before "]" is literal, so "[a-]" holds "a" and "-".
      if (m_i + 1 < m_p.size() && m_p[m_i] == '-' && m_p[m_i + 1] != ']') {
        ++m_i;
        high = class_char();
        if (high == char32_t(-1)) return fail("glob pattern ends with an escape: " + quoted());
        if (high < low) return fail("reversed range in character class of glob " + quoted());
      }
      m_class_data.push_back(low);
      m_class_data.push_back(high);
    }
    token.count = static_cast<std::uint32_t>(m_class_data.size() - token.first);
    m_tokens.push_back(token);
    return {};
  }

  char32_t class_char() {
    if (m_p[m_i] == '\\') {
      if (++m_i == m_p.size()) return char32_t(-1);
    }
    return next_code_point(m_p, m_i);
  }

  std::string_view m_p;
  GlobMode m_mode;
  std::vector<Token>& m_tokens;
  std::vector<char32_t>& m_class_data;
  std::size_t m_i = 0;
};

}  // namespace

Result<Glob> Glob::compile(std::string_view pattern, GlobMode mode) {
  Glob glob;
  glob.m_pattern = pattern;
  glob.m_mode = mode;
  if (auto ok = Compiler(pattern, mode, glob.m_tokens, glob.m_class_data).run(); !ok)
    return std::unexpected(ok.error());
  return glob;
}

// A set-of-states simulation: linear in text length times pattern length,
// so no pattern can make matching blow up by backtracking.
bool Glob::matches(std::string_view text) const noexcept {
  // The accept state has index m_tokens.size(), one past the last token.
  const std::size_t accept = m_tokens.size();
  const std::size_t states = accept + 1;
  std::vector<unsigned char> current, next;
  std::vector<std::size_t> pending;
  // An allocation failure reports no match, which keeps the function noexcept.
  try {
    current.assign(states, 0);
    next.assign(states, 0);
    pending.reserve(states);
  } catch (...) {
    return false;
  }
  // Adds a state and everything reachable from it without reading a
  // character (iteratively: "**/**/..." chains may be long).
  auto add = [&](std::vector<unsigned char>& set, std::size_t first) noexcept {
    pending.clear();
    pending.push_back(first);
    while (!pending.empty()) {
      const std::size_t s = pending.back();
      pending.pop_back();
      // Already-added states are skipped, which also stops cycles through Star and AnyString.
      if (set[s]) continue;
      set[s] = 1;
      if (s == accept) continue;
      const Token& t = m_tokens[s];
      // Star and AnyString may match nothing, so the following token is reachable at once.
      if (t.kind == Kind::Star || t.kind == Kind::AnyString) pending.push_back(s + 1);
      if (t.kind == Kind::SkipGroup) {
        pending.push_back(s + 1);
        // SkipGroup both enters its group and jumps past its count tokens.
        pending.push_back(s + 1 + t.count);
      }
    }
  };
  auto in_class = [&](const Token& t, char32_t c) {
    bool found = false;
    // Ranges are read in pairs, and negation flips the final answer.
    for (std::uint32_t k = t.first; k < t.first + t.count && !found; k += 2)
      found = c >= m_class_data[k] && c <= m_class_data[k + 1];
    return found != t.negated;
  };

  add(current, 0);
  std::size_t i = 0;
  while (i < text.size()) {
    const char32_t c = next_code_point(text, i);
    // In text mode every character counts as a segment character, while a Literal "/" matches in
    // either mode.
    const bool segment_char = !(m_mode == GlobMode::Path && c == U'/');
    std::fill(next.begin(), next.end(), 0);
    bool alive = false;
    for (std::size_t s = 0; s < accept; ++s) {
      if (!current[s]) continue;
      const Token& t = m_tokens[s];
      std::size_t target = states;  // none
      switch (t.kind) {
        case Kind::Literal: if (c == t.ch) target = s + 1; break;
        case Kind::AnyChar: if (segment_char) target = s + 1; break;
        case Kind::Class: if (segment_char && in_class(t, c)) target = s + 1; break;
        // Star stays on itself, and add puts in the following token as well.
        case Kind::Star: if (segment_char) target = s; break;
        case Kind::AnyString: target = s; break;
        case Kind::SkipGroup: break;
      }
      if (target != states) {
        add(next, target);
        alive = true;
      }
    }
    // No state survived, so the rest of the text cannot match.
    if (!alive) return false;
    current.swap(next);
  }
  // For empty text, this is true only when every token can match nothing, as with "*" or "**".
  return current[accept] != 0;
}

}  // namespace lindevaart::web

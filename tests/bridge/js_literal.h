#pragma once
// A reader of JavaScript string literals (ECMAScript StringLiteral), to check
// what the page's engine makes of the literals the bridge writes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lindevaart::bridge::testing {

inline void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The string value of a literal that makes up all of `text`, or nothing when
// it is not one (unescaped quote, backslash at the end, raw line terminator).
// Surrogate escapes are not joined; the bridge never writes them.
inline std::optional<std::string> parse_js_string_literal(std::string_view text) {
  if (text.size() < 2 || (text.front() != '\'' && text.front() != '"') || text.back() != text.front())
    return std::nullopt;
  const char quote = text.front();
  std::string out;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 1; i + 1 < text.size(); ++i) {
    const char c = text[i];
    if (c == quote || c == '\n' || c == '\r') return std::nullopt;
    if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0) {
      // Allowed in string literals since ES2019, but older engines end the line.
      return std::nullopt;
    }
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    const std::size_t end = text.size() - 1;  // the closing quote
    if (++i >= end) return std::nullopt;
    const char e = text[i];
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'v': out.push_back('\v'); break;
      case '0': out.push_back('\0'); break;
      case 'x': {
        if (i + 2 >= end) return std::nullopt;
        const int a = hex(text[i + 1]), b = hex(text[i + 2]);
        if (a < 0 || b < 0) return std::nullopt;
        append_utf8(out, static_cast<std::uint32_t>(a * 16 + b));
        i += 2;
        break;
      }
      case 'u': {
        if (i + 4 >= end) return std::nullopt;
        std::uint32_t value = 0;
        for (int k = 1; k <= 4; ++k) {
          const int d = hex(text[i + k]);
          if (d < 0) return std::nullopt;
          value = value * 16 + static_cast<std::uint32_t>(d);
        }
        append_utf8(out, value);
        i += 4;
        break;
      }
      default:
        out.push_back(e);  // \\ \' \" and any other character stand for themselves
    }
  }
  return out;
}

}  // namespace lindevaart::bridge::testing

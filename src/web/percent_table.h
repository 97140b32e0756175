#pragma once
// Internal: the encode sets as one byte-indexed table of bit masks, shared by
// the percent-encoding helpers and the URL parser's hot loops.
#include <array>
#include <cstdint>
#include <string>

#include "web/percent.h"

namespace lindevaart::web::percent_detail {

constexpr std::uint8_t mask_of(PercentEncodeSet set) {
  return static_cast<std::uint8_t>(1u << static_cast<unsigned>(set));
}

// Bit `set` of Table[byte] is set when the byte belongs to that encode set.
// Each set is built from the one it extends, as the standard defines them.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  auto add = [&](PercentEncodeSet set, auto&& pred) {
    for (int b = 0; b < 256; ++b)
      if (pred(b)) table[b] |= mask_of(set);
  };
  auto in = [&](PercentEncodeSet set, int b) { return (table[b] & mask_of(set)) != 0; };
  auto any_of = [](int b, const char* chars) {
    for (const char* c = chars; *c; ++c)
      if (b == static_cast<unsigned char>(*c)) return true;
    return false;
  };
  using S = PercentEncodeSet;
  add(S::C0Control, [](int b) { return b < 0x20 || b > 0x7E; });
  add(S::Fragment, [&](int b) { return in(S::C0Control, b) || any_of(b, " \"<>`"); });
  add(S::Query, [&](int b) { return in(S::C0Control, b) || any_of(b, " \"#<>"); });
  add(S::SpecialQuery, [&](int b) { return in(S::Query, b) || b == '\''; });
  add(S::Path, [&](int b) { return in(S::Query, b) || any_of(b, "?^`{}"); });
  add(S::Userinfo, [&](int b) { return in(S::Path, b) || any_of(b, "/:;=@[\\]|"); });
  add(S::Component, [&](int b) { return in(S::Userinfo, b) || any_of(b, "$%&+,"); });
  add(S::FormUrlencoded, [&](int b) { return in(S::Component, b) || any_of(b, "!'()~"); });
  return table;
}

inline constexpr std::array<std::uint8_t, 256> Table = make_table();

constexpr bool in_set(unsigned char byte, PercentEncodeSet set) {
  return (Table[byte] & mask_of(set)) != 0;
}

constexpr int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline void append_escape(std::string& out, unsigned char byte) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  const char escape[3] = {'%', Hex[byte >> 4], Hex[byte & 0xF]};
  out.append(escape, 3);
}

}  // namespace lindevaart::web::percent_detail

/*
 * Decodes strict base64 by first scanning every symbol and where '=' falls, then checking length
 * and padding count, and only then turning each four-symbol group into up to three bytes; it also
 * checks UTF-8 well-formedness.
 */
#include "update/base64.h"

#include <array>

namespace lindevaart::update {
namespace {

constexpr std::uint8_t Invalid = 0xFF;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(Invalid);
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  return table;
}

constexpr auto Table = make_table();

// The symbol is printed as its unsigned byte value and the offset counts from the start of the
// text.
std::string invalid_symbol(std::string_view prefix, unsigned char symbol, std::size_t offset) {
  return std::string(prefix) + " " + std::to_string(symbol) + ", offset " +
         std::to_string(offset) + ".";
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
  // Symbols first, so that a stray character is named even when the length
  // is also wrong.
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      ++padding;
      continue;
    }
    if (Table[c] == Invalid) return std::unexpected(invalid_symbol("Invalid symbol", c, i));
    // A symbol after "=".
    if (padding != 0) return std::unexpected(std::string("Invalid padding"));
  }
  // With every '=' already trailing, a length that is a multiple of four and at most two '=' leave
  // padding only in the last group's third and fourth places.
  if (text.size() % 4 != 0) return std::unexpected(std::string("Invalid input length."));
  if (padding > 2) return std::unexpected(std::string("Invalid padding"));

  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const std::uint8_t a = Table[static_cast<unsigned char>(text[i])];
    const std::uint8_t b = Table[static_cast<unsigned char>(text[i + 1])];
    if (a == Invalid || b == Invalid) return std::unexpected(std::string("Invalid padding"));
    out.push_back(static_cast<std::uint8_t>(a << 2 | b >> 4));
    const bool last = i + 4 == text.size();
    // With two '=' the group yields one byte from a's six bits and b's top two, e.g. a = 19, b =
    // 16 give 19 << 2 | 1 = 77; b = 17 leaves a stray low bit.
    if (last && padding == 2) {
      // Bits below the one decoded byte must be zero in a canonical encoding.
      if ((b & 0x0F) != 0)
        return std::unexpected(
            invalid_symbol("Invalid last symbol", static_cast<unsigned char>(text[i + 1]), i + 1));
      break;
    }
    const std::uint8_t c = Table[static_cast<unsigned char>(text[i + 2])];
    out.push_back(static_cast<std::uint8_t>((b & 0x0F) << 4 | c >> 2));
    // With one '=' the group yields two bytes and c's low two bits are left over, so they must be
    // zero.
    if (last && padding == 1) {
      if ((c & 0x03) != 0)
        return std::unexpected(
            invalid_symbol("Invalid last symbol", static_cast<unsigned char>(text[i + 2]), i + 2));
      break;
    }
    const std::uint8_t d = Table[static_cast<unsigned char>(text[i + 3])];
    out.push_back(static_cast<std::uint8_t>((c & 0x03) << 6 | d));
  }
  return out;
}

// The lead byte fixes the sequence length and the allowed range of the second byte; every later
// byte must be a continuation byte, 0x80 to 0xBF.
bool is_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0) low = 0xA0;   // no overlongs
      if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0) low = 0x90;   // no overlongs
      if (c == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      // Continuation bytes, 0xC0, 0xC1 and 0xF5 upward cannot lead a sequence.
      return false;
    }
    // Checked before reading, so a sequence cut off at the end fails instead of reading past it; a
    // lone 0xE2 as the last byte returns false.
    if (n - i < length) return false;
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if (next < 0x80 || next > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace lindevaart::update

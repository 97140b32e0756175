#pragma once
// Percent-encoding and -decoding of the WHATWG URL Standard
// (https://url.spec.whatwg.org/#percent-encoded-bytes), and the lossy UTF-8
// decoding that turns arbitrary bytes into text.
#include <cstdint>
#include <string>
#include <string_view>

namespace lindevaart::web {

// The encode sets of https://url.spec.whatwg.org/#percent-encoded-bytes. Each
// set contains the previous one it is defined from; every set contains all
// bytes above 0x7E, so encoding UTF-8 text byte by byte is the standard's
// "UTF-8 percent-encode".
enum class PercentEncodeSet : std::uint8_t {
  C0Control,       // C0 controls and everything above U+007E
  Fragment,        // C0 control + space " < > `
  Query,           // C0 control + space " # < >
  SpecialQuery,    // query + '
  Path,            // query + ? ^ ` { }
  Userinfo,        // path + / : ; = @ [ \ ] |
  Component,       // userinfo + $ % & + ,
  FormUrlencoded,  // component + ! ' ( ) ~
};

// How a space is written: as "%20" when the set holds it, or as "+" (the
// application/x-www-form-urlencoded serializer's spaceAsPlus).
enum class SpaceEncoding : std::uint8_t { Percent, Plus };

[[nodiscard]] bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set) noexcept;

// Writes each byte of `bytes` that is in `set` as "%XX" (upper-case hex).
[[nodiscard]] std::string percent_encode(std::string_view bytes, PercentEncodeSet set,
                                         SpaceEncoding space = SpaceEncoding::Percent);
// The same, appended to `out`; answers whether any byte was encoded.
bool append_percent_encoded(std::string& out, std::string_view bytes, PercentEncodeSet set,
                            SpaceEncoding space = SpaceEncoding::Percent);

// "%XX" with two hex digits becomes the byte 0xXX; every other byte,
// including a "%" without two hex digits after it, stays as it is.
[[nodiscard]] std::string percent_decode(std::string_view text);
// The same into `out`, which has room for text.size() bytes; answers the
// decoded length.
std::size_t percent_decode_into(std::string_view text, char* out) noexcept;

// UTF-8 decode with replacement (https://encoding.spec.whatwg.org/#utf-8-decode
// without BOM handling): each maximal invalid subsequence becomes U+FFFD, so
// the answer is always valid UTF-8.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);
[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

}  // namespace lindevaart::web

/*
 * Percent-encodes and decodes byte strings and checks or repairs UTF-8. Encoding tests each byte's
 * table entry against the chosen set's bit and copies runs of unchanged bytes with one append.
 * Decoding turns each "%" followed by two hex digits into one byte. utf8_sequence measures one
 * UTF-8 sequence and serves both is_valid_utf8, which stops at the first bad sequence, and
 * utf8_lossy, which replaces each bad subpart with U+FFFD.
 */
#include "web/percent.h"


#include "web/percent_table.h"

namespace lindevaart::web {

bool in_percent_encode_set(unsigned char byte, PercentEncodeSet set) noexcept {
  return percent_detail::in_set(byte, set);
}

bool append_percent_encoded(std::string& out, std::string_view bytes, PercentEncodeSet set,
                            SpaceEncoding space) {
  const std::uint8_t mask = percent_detail::mask_of(set);
  bool encoded = false;
  std::size_t run = 0;  // start of the pending run of bytes that stay as they are
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // With SpaceEncoding::Plus, a space becomes '+' whatever the set says about it.
    const bool plus = byte == ' ' && space == SpaceEncoding::Plus;
    if (!(percent_detail::Table[byte] & mask) && !plus) continue;
    // Flushes the unchanged bytes since the last escape before writing this one.
    out.append(bytes.data() + run, i - run);
    run = i + 1;
    encoded = true;
    if (plus) {
      out.push_back('+');
    } else {
      percent_detail::append_escape(out, byte);
    }
  }
  // Appends the tail after the last escaped byte, or the whole input when nothing was escaped.
  out.append(bytes.data() + run, bytes.size() - run);
  // True only when at least one byte was escaped or turned into '+'.
  return encoded;
}

std::string percent_encode(std::string_view bytes, PercentEncodeSet set, SpaceEncoding space) {
  std::string out;
  out.reserve(bytes.size());
  append_percent_encoded(out, bytes, set, space);
  return out;
}

// The output never exceeds text.size() bytes, so `out` must have room for that many.
std::size_t percent_decode_into(std::string_view text, char* out) noexcept {
  std::size_t length = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' without two hex digits after it, as in "%zz" or a final "%4", is copied as a literal
    // byte.
    const int high = i + 2 < text.size() && text[i] == '%' ? percent_detail::hex_value(text[i + 1]) : -1;
    const int low = high >= 0 ? percent_detail::hex_value(text[i + 2]) : -1;
    if (low >= 0) {
      out[length++] = static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out[length++] = text[i];
    }
  }
  return length;
}

std::string percent_decode(std::string_view text) {
  std::string out(text.size(), '\0');
  // Decoding only shrinks text, so a buffer of the input's size suffices and is trimmed
  // afterwards.
  out.resize(percent_decode_into(text, out.data()));
  return out;
}

namespace {

// Length of the valid UTF-8 sequence starting at `i`, or 0 when the bytes
// there do not start one (https://encoding.spec.whatwg.org/#utf-8-decoder,
// whose boundaries exclude overlongs, surrogates and values above U+10FFFF).
// `invalid_length` receives the length of the maximal subpart to replace.
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& invalid_length) {
  const auto lead = static_cast<unsigned char>(s[i]);
  invalid_length = 1;
  if (lead < 0x80) return 1;
  std::size_t needed;
  unsigned char lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    // These bounds apply to the first continuation byte only and are reset after it. They exclude
    // overlong forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4).
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    // Lead bytes 80 to C1 and F5 to FF start no sequence, so a single byte is replaced.
    return 0;
  }
  for (std::size_t k = 1; k <= needed; ++k) {
    if (i + k >= s.size()) {
      // The replaced subpart is the lead plus the k-1 good continuation bytes. For "\xE2\x82" at
      // the end, k=2 fails here, and both bytes become one U+FFFD.
      invalid_length = k;
      return 0;
    }
    const auto byte = static_cast<unsigned char>(s[i + k]);
    if (byte < lower || byte > upper) {
      invalid_length = k;
      return 0;
    }
    lower = 0x80;
    upper = 0xBF;
  }
  return needed + 1;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // ASCII bytes are accepted without calling utf8_sequence.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t invalid = 0;
    const std::size_t n = utf8_sequence(bytes, i, invalid);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t invalid = 0;
    const std::size_t n = utf8_sequence(bytes, i, invalid);
    if (n != 0) {
      out.append(bytes.data() + i, n);
      i += n;
    } else {
      out.append("\xEF\xBF\xBD");
      // Skips only the maximal subpart, so the byte that broke it is read again as a possible
      // lead.
      i += invalid;
    }
  }
  return out;
}

}  // namespace lindevaart::web

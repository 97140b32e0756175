/*
 * Parses and serializes the IPv4 and IPv6 host addresses of the URL Standard. parse_ipv4 splits
 * its input at dots and reads each part through parse_ipv4_number, whose prefix picks decimal,
 * octal or hex. It then packs the parts into one 32-bit value; is_ipv4_number reuses the same
 * number reader and discards the value. parse_ipv6 walks the text with a single cursor, noting
 * where "::" stood and reading any dotted IPv4 tail into the last two pieces. Afterwards it moves
 * the pieces written after the compression point to the end, and the two append functions write
 * the text forms back.
 */
#include "web/ip_address.h"

#include <charconv>

namespace lindevaart::web {

namespace {

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Anything above this cannot be a valid part; parsing saturates here so
// that arbitrarily long digit strings cannot overflow.
constexpr std::uint64_t Saturated = std::uint64_t{1} << 40;

// https://url.spec.whatwg.org/#ipv4-number-parser. Answers false on failure.
bool parse_ipv4_number(std::string_view input, std::uint64_t& value) {
  if (input.empty()) return false;
  unsigned radix = 10;
  // A "0x" or "0X" prefix selects hex, and a leading "0" followed by more characters selects
  // octal; a bare "0" stays decimal. "0x" with nothing after it yields 0, because the loop then
  // reads no digits.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  value = 0;
  for (char c : input) {
    const int digit = hex_digit(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return false;
    value = value * radix + static_cast<unsigned>(digit);
    // Because value is at most 2^40 before the multiply, the product stays below 2^44 and cannot
    // wrap.
    if (value > Saturated) value = Saturated;
  }
  return true;
}

}  // namespace

bool is_ipv4_number(std::string_view part) {
  std::uint64_t ignored = 0;
  return parse_ipv4_number(part, ignored);
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
std::expected<std::uint32_t, UrlFailure> parse_ipv4(std::string_view input) {
  if (!input.empty() && input.back() == '.') input.remove_suffix(1);
  std::uint64_t numbers[4];
  std::size_t count = 0;
  while (true) {
    const std::size_t dot = input.find('.');
    const std::string_view part = input.substr(0, dot);
    // This check comes before parsing, so a fifth part fails without writing past the four-slot
    // array.
    if (count == 4) return std::unexpected(UrlFailure::Ipv4Invalid);
    if (!parse_ipv4_number(part, numbers[count])) return std::unexpected(UrlFailure::Ipv4Invalid);
    ++count;
    if (dot == std::string_view::npos) break;
    input.remove_prefix(dot + 1);
  }
  for (std::size_t i = 0; i + 1 < count; ++i)
    if (numbers[i] > 255) return std::unexpected(UrlFailure::Ipv4Invalid);
  const std::uint64_t last = numbers[count - 1];
  // The last part may fill every byte the earlier parts left. With count 3, "192.168.257" has last
  // 257 < 2^16 and packs as 192<<24 + 168<<16 + 257. A saturated part (2^40) exceeds every bound
  // and fails here.
  if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::unexpected(UrlFailure::Ipv4Invalid);
  std::uint64_t address = last;
  for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(address);
}

void append_ipv4(std::string& out, std::uint32_t address) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    char digits[4];
    const auto end = std::to_chars(digits, digits + 4, (address >> shift) & 0xFF).ptr;
    out.append(digits, end);
    if (shift != 0) out.push_back('.');
  }
}

// https://url.spec.whatwg.org/#concept-ipv6-parser
std::expected<Ipv6Address, UrlFailure> parse_ipv6(std::string_view input) {
  const auto fail = std::unexpected(UrlFailure::Ipv6Invalid);
  Ipv6Address address{};
  std::size_t piece = 0;
  int compress = -1;
  std::size_t p = 0;
  const std::size_t n = input.size();
  // Reading past the end yields '\0', which is neither a digit nor a separator, so lookahead needs
  // no bounds check of its own.
  auto at = [&](std::size_t i) { return i < n ? input[i] : '\0'; };

  // A leading "::" starts writing at piece 1 with compress 1. For "::1", the 1 lands in piece 1,
  // and the final swap moves it to piece 7.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail;
    p += 2;
    ++piece;
    compress = static_cast<int>(piece);
  }
  while (p < n) {
    if (piece == 8) return fail;
    if (input[p] == ':') {
      if (compress != -1) return fail;
      ++p;
      ++piece;
      compress = static_cast<int>(piece);
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits form a piece. A fifth digit leaves the cursor on a digit, and the
    // separator check below then fails.
    while (length < 4 && p < n && hex_digit(input[p]) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_digit(input[p]));
      ++p;
      ++length;
    }
    if (p < n && input[p] == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0) return fail;
      // The hex digits just read were the first decimal number of the IPv4 tail, so the cursor
      // rewinds over them. The tail needs two pieces, hence the limit of 6.
      p -= length;
      if (piece > 6) return fail;
      int numbers_seen = 0;
      while (p < n) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (input[p] == '.' && numbers_seen < 4)
            ++p;
          else
            return fail;
        }
        if (!is_digit(at(p))) return fail;
        while (is_digit(at(p))) {
          const int number = input[p] - '0';
          // A number with a leading zero, such as "01", fails on its second digit.
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return fail;
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return fail;
          ++p;
        }
        // Two decimal numbers fill each 16-bit piece, high byte first; the piece index advances
        // after the second and fourth numbers.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail;
      break;
    }
    if (p < n && input[p] == ':') {
      ++p;
      // A single trailing ":" fails, while a ":" followed by another ":" reaches the compress
      // branch.
      if (p == n) return fail;
    } else if (p < n) {
      return fail;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // The pieces written after compress move to the end, last first. "1::2" gives compress 2 and
    // piece 3, so one swap moves piece 2 into piece 7, leaving [1,0,0,0,0,0,0,2].
    std::size_t swaps = piece - static_cast<std::size_t>(compress);
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[static_cast<std::size_t>(compress) + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail;
  }
  return address;
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
void append_ipv6(std::string& out, const Ipv6Address& address) {
  // The first longest run of at least two zero pieces.
  int compress = -1;
  int best = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    // The strict ">" keeps the first of equally long runs, and best starting at 1 means a lone
    // zero piece is never compressed.
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    // At the run's first piece this writes "::" at the start, or a single ":" after the previous
    // piece's separator, then skips the run's remaining zeros.
    if (compress == i) {
      out.append(i == 0 ? "::" : ":");
      ignore0 = true;
      continue;
    }
    char digits[4];
    // std::to_chars in base 16 writes lower-case digits without leading zeros, at most four for a
    // 16-bit piece.
    const auto end = std::to_chars(digits, digits + 4, address[i], 16).ptr;
    out.append(digits, end);
    if (i != 7) out.push_back(':');
  }
}

}  // namespace lindevaart::web

#include "web/z85.h"

namespace lindevaart::web {
namespace {

constexpr char Z85Alphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

}  // namespace

Result<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
  if (bytes.size() % 4 != 0) return fail("Z85 input length must be a multiple of 4");
  std::string out;
  out.resize(bytes.size() / 4 * 5);
  std::size_t o = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    // Each group is a big-endian 32-bit value written in base 85, most significant digit first.
    std::uint32_t value = std::uint32_t(bytes[i]) << 24 | std::uint32_t(bytes[i + 1]) << 16 |
                          std::uint32_t(bytes[i + 2]) << 8 | std::uint32_t(bytes[i + 3]);
    for (int d = 4; d >= 0; --d) {
      out[o + d] = Z85Alphabet[value % 85];
      value /= 85;
    }
    o += 5;
  }
  return out;
}

}  // namespace lindevaart::web

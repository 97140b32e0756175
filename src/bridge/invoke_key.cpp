#include "bridge/invoke_key.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "web/z85.h"

namespace lindevaart::bridge {

std::string make_invoke_key() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "could not read the invoke key from the OS entropy source: %s\n",
                   std::strerror(errno));
      std::exit(101);
    }
    filled += static_cast<std::size_t>(got);
  }
  auto key = web::z85_encode(bytes);
  // 16 is a multiple of 4, so the encoding cannot fail.
  if (!key) std::abort();
  return std::move(*key);
}

bool invoke_key_matches(std::string_view presented, std::string_view expected) noexcept {
  // The length of a key is no secret (always 20 characters).
  if (presented.size() != expected.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    difference |= static_cast<unsigned char>(presented[i] ^ expected[i]);
  // Keep the compiler from turning the loop into an early-exit comparison.
  volatile unsigned char result = difference;
  return result == 0;
}

}  // namespace lindevaart::bridge

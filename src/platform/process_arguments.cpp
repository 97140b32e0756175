/*
 * Reads this process's command line from the Linux proc file system and splits it into separate
 * arguments.
 */
#include "platform/process_arguments.h"

#include <fstream>
#include <iterator>

namespace lindevaart::platform {

std::vector<std::string> process_arguments() {
  // The kernel keeps the arguments NUL-terminated, one after the other.
  std::ifstream file("/proc/self/cmdline", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < all.size()) {
    auto end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    arguments.emplace_back(all, start, end - start);
    // This steps past each NUL. For "a\0b\0" the start goes 0, 2, 4, which gives "a" and "b" and
    // no empty trailing argument.
    start = end + 1;
  }
  return arguments;
}

}  // namespace lindevaart::platform

// Writes N MiB from memory to a file with plain write(2) calls and prints the
// milliseconds it took (open to close): the baseline of the page's whole-file
// write.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: native_write FILE MIB\n");
    return 2;
  }
  const std::size_t size = std::strtoull(argv[2], nullptr, 10) << 20;
  std::vector<unsigned char> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7);
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, bytes.data() + done, size - done);
    if (n <= 0) return 1;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", took.count());
  return 0;
}

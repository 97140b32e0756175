// The least a second launch can do: connect to the running instance's socket,
// write the hand-over message (working directory, 0x00 0x00, the arguments
// joined by 0x00) and end. Linked against the application's libraries, so
// that loading them costs the same.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  std::string message;
  char directory[PATH_MAX];
  if (::getcwd(directory, sizeof directory) != nullptr) message = directory;
  message.append("\0\0", 2);
  for (int i = 0; i < argc; ++i) {
    if (i > 0) message.push_back('\0');
    message += argv[i];
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, "/tmp/nl_lindevaart_app_si.sock", sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 1;
  for (std::size_t done = 0; done < message.size();) {
    const ssize_t n = ::write(fd, message.data() + done, message.size() - done);
    if (n <= 0) return 1;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return 0;
}

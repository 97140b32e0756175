/*
 * Starts programs through posix_spawn with the signal state reset and descriptors above 2 closed,
 * and finds the running executable through /proc/self/exe. SpawnAttributes owns the attribute and
 * file-action objects for one spawn, and clean_start must run before spawn for those settings to
 * apply. spawn_detached also gives the child a session of its own, and run_and_wait reaps the
 * child and turns its status into an exit code.
 */
#include "update/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

extern char** environ;

namespace lindevaart::update {
namespace {

std::string os_message(int error_number) {
  return std::error_code(error_number, std::generic_category()).message();
}

// posix_spawn wants a null-terminated char* array.
std::vector<char*> argv_of(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // The pointers point into the strings of arguments, so the vector must not outlive them; the
  // const_cast only matches posix_spawn's parameter type.
  for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

class SpawnAttributes {
 public:
  SpawnAttributes() {
    posix_spawnattr_init(&m_attr);
    posix_spawn_file_actions_init(&m_actions);
  }
  ~SpawnAttributes() {
    posix_spawn_file_actions_destroy(&m_actions);
    posix_spawnattr_destroy(&m_attr);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;

  // A fresh start: an empty signal mask, every signal at its default (the
  // toolkit and the HTTP client may have ignored SIGPIPE), and only the
  // standard descriptors.
  enum class Session { Inherit, New };

  void clean_start(Session session) {
    sigset_t empty, all;
    sigemptyset(&empty);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&m_attr, &empty);
    posix_spawnattr_setsigdefault(&m_attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (session == Session::New) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&m_attr, flags);
    // Closes every descriptor numbered 3 or higher in the child.
    posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
  }

  Result<pid_t> spawn(const std::string& path, const std::vector<std::string>& arguments) {
    auto argv = argv_of(arguments);
    pid_t pid = 0;
    const int status = posix_spawn(&pid, path.c_str(), &m_actions, &m_attr, argv.data(), environ);
    // posix_spawn returns its error number instead of setting errno, so that number is turned into
    // the message directly.
    if (status != 0) return fail(os_message(status));
    return pid;
  }

 private:
  posix_spawnattr_t m_attr;
  posix_spawn_file_actions_t m_actions;
};

}  // namespace

Result<std::string> current_executable() {
  static std::mutex mutex;
  static std::optional<std::string> remembered;
  std::lock_guard lock(mutex);
  // The cached path is returned under the mutex, so every later call gets the first answer even
  // after the file has moved.
  if (remembered) return *remembered;

  std::string buffer(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length < 0) return fail(os_message(errno));
  // readlink adds no terminator and does not report truncation, so a result that fills the whole
  // 4096-byte buffer is treated as too long.
  if (static_cast<std::size_t>(length) >= buffer.size()) return fail(os_message(ENAMETOOLONG));
  buffer.resize(static_cast<std::size_t>(length));
  // The kernel marks an executable whose file was removed or replaced.
  constexpr std::string_view Deleted = " (deleted)";
  if (buffer.ends_with(Deleted)) buffer.resize(buffer.size() - Deleted.size());
  remembered = buffer;
  return buffer;
}

Result<pid_t> spawn_detached(const std::string& path, const std::vector<std::string>& arguments) {
  SpawnAttributes attributes;
  attributes.clean_start(SpawnAttributes::Session::New);
  return attributes.spawn(path, arguments);
}

Result<int> run_and_wait(const std::string& path, const std::vector<std::string>& arguments) {
  SpawnAttributes attributes;
  attributes.clean_start(SpawnAttributes::Session::Inherit);
  auto pid = attributes.spawn(path, arguments);
  if (!pid) return std::unexpected(pid.error());
  int status = 0;
  // A wait interrupted by a signal is retried; any other error is returned.
  while (waitpid(*pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(os_message(errno));
  }
  // A normal exit gives its own status, and a death by signal gives 128 plus the signal number, so
  // SIGKILL (9) yields 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace lindevaart::update

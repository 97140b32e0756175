#pragma once
// What the end-to-end tests need around the real application: processes with
// a test environment, the HTTPS page server on loopback, the reports the page
// sends, and the X tools that act as the user. Every wait has a deadline.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace lindevaart::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

// Polls `done` until it holds or `timeout` passes. Polling (not sleeping for a
// fixed time) is the only way to wait on another process's state here.
inline bool eventually(const std::function<bool()>& done, Clock::duration timeout = 20s) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
}

class Process {
 public:
  // Starts `argv` with the calling process's environment plus `env`. With
  // `capture`, standard output is readable through `read_output`.
  Process(std::vector<std::string> argv, const std::map<std::string, std::string>& env = {},
          bool capture = false) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry(*e);
      const auto eq = entry.find('=');
      if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : env) merged[k] = v;
    std::vector<std::string> entries;
    for (const auto& [k, v] : merged) entries.push_back(k + "=" + v);
    std::vector<char*> envp, args;
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int pipe_fds[2] = {-1, -1};
    if (capture) {
      if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
      posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    }
    // A process group of its own, so that stopping it reaches its children.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int error =
        ::posix_spawnp(&m_pid, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (capture) {
      ::close(pipe_fds[1]);
      m_output = pipe_fds[0];
    }
    if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
    stop(SIGTERM);
    if (m_output >= 0) ::close(m_output);
  }

  [[nodiscard]] pid_t pid() const { return m_pid; }

  // The exit status once the process has ended, or nothing at the deadline.
  std::optional<int> wait(Clock::duration timeout = 20s) {
    if (m_status) return m_status;
    eventually([&] {
      int status = 0;
      if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return m_status.has_value();
    }, timeout);
    return m_status;
  }

  [[nodiscard]] bool running() {
    if (m_status) return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    return true;
  }

  // Signals the process group and reaps the process.
  void stop(int signal) {
    if (m_status) return;
    ::kill(-m_pid, signal);
    if (!wait(10s)) {
      ::kill(-m_pid, SIGKILL);
      wait(10s);
    }
  }

  // Reads standard output to its end (or the deadline).
  std::string read_all(Clock::duration timeout = 20s) {
    std::string buffer;
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      pollfd p{m_output, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char chunk[512];
      const ssize_t n = ::read(m_output, chunk, sizeof chunk);
      if (n <= 0) break;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    return buffer;
  }

  // Reads standard output up to a line that equals `line`.
  bool read_until_line(const std::string& line, Clock::duration timeout = 20s) {
    std::string buffer;
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      pollfd p{m_output, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char chunk[256];
      const ssize_t n = ::read(m_output, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<std::size_t>(n));
      if (buffer.find(line + "\n") != std::string::npos) return true;
    }
    return false;
  }

 private:
  pid_t m_pid = -1;
  int m_output = -1;
  std::optional<int> m_status;
};

// Runs a command to its end and answers its standard output.
inline std::string output_of(std::vector<std::string> argv, Clock::duration timeout = 20s) {
  Process process(std::move(argv), {}, true);
  std::string out = process.read_all(timeout);
  process.wait(timeout);
  return out;
}

// The reports the page posted, one JSON value per line of the report file.
class Reports {
 public:
  explicit Reports(fs::path file) : m_file(std::move(file)) {}
  [[nodiscard]] std::vector<Json> all() const {
    std::vector<Json> reports;
    std::ifstream in(m_file);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) reports.push_back(Json::parse(line, nullptr, false));
    return reports;
  }
  // The first report named `name` (member "name"), once it has arrived.
  std::optional<Json> wait_for(const std::string& name, Clock::duration timeout = 30s) const {
    std::optional<Json> found;
    eventually([&] {
      for (const Json& r : all())
        if (r.is_object() && r.value("name", "") == name) {
          found = r;
          return true;
        }
      return false;
    }, timeout);
    return found;
  }
  // Every report named `name` once there are at least `count` of them.
  std::vector<Json> wait_for_count(const std::string& name, std::size_t count,
                                   Clock::duration timeout = 30s) const {
    std::vector<Json> found;
    eventually([&] {
      found.clear();
      for (const Json& r : all())
        if (r.is_object() && r.value("name", "") == name) found.push_back(r);
      return found.size() >= count;
    }, timeout);
    return found;
  }

 private:
  fs::path m_file;
};

}  // namespace lindevaart::e2e

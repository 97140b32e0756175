/*
 * Test helpers that make and remove temporary folders, run external tools to completion or in the
 * background, and build and compare file trees. run() spawns a child on three pipes, reads its
 * standard output on the calling thread and uses helper threads to feed input and read standard
 * error. Subprocess keeps standard output open and buffers it, so read_line() can return one line
 * at a time until stop() ends the whole process group. Sample bundles get fixed permissions, links
 * and times, are packed with tar and checked with tree_differences(). UpdateServer and Tinyproxy
 * wrap a Subprocess and exchange routes and request logs with it through files in their own
 * TempDir.
 */
#include "update_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace lindevaart::update::fixtures {

// mkdtemp replaces the six trailing X characters in place, which is why the writable buffer of
// `pattern` is passed. If it fails, the test failure is recorded and m_path keeps the literal
// pattern.
TempDir::TempDir(const std::string& prefix, const fs::path& parent) {
  std::string pattern = (parent / prefix).string() + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
  }
  m_path = pattern;
}

TempDir::~TempDir() {
  // Archives may leave read-only folders; open them up before removing.
  std::error_code error;
  // The error_code overloads keep the destructor from throwing, and the loop ends at the first
  // error.
  for (auto it = fs::recursive_directory_iterator(m_path, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Symbolic links are skipped so that chmod never follows one to a folder outside the tree.
    // Mode 0700 gives the owner list and search rights, which remove_all needs to unlink the
    // children.
    if (it->is_directory(error) && !it->is_symlink(error))
      ::chmod(it->path().c_str(), 0700);
  }
  ::chmod(m_path.c_str(), 0700);
  fs::remove_all(m_path, error);
}

namespace {

// Returns a nullptr-terminated array that points into the given strings, so it stays valid only
// while `argv` lives unchanged. posix_spawn takes char* pointers, hence the const_cast.
std::vector<char*> argv_of(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Reads until end of file (read returns 0) or a failure other than EINTR. It blocks until every
// write end of the pipe is closed, so the parent must close its own copies first.
void drain(int fd, std::string& into) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      into.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
}

// Retries waitpid when a signal interrupts it. A child that exits with 3 gives 3, and one killed
// by signal 9 gives 128 + 9 = 137.
int wait_status(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

RunResult run(const std::vector<std::string>& argv, std::optional<std::string> input) {
  int out[2], err[2], in[2];
  // O_CLOEXEC keeps these pipe ends out of every spawned process. The dup2 onto descriptors 0 to 2
  // yields copies without close-on-exec, so only those reach the child.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = -1;
  auto args = argv_of(argv);
  // posix_spawnp searches PATH for argv[0] and returns an error number instead of setting errno,
  // hence strerror(status) below.
  const int status = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // status stays -1 when the child never started.
  RunResult result;
  if (status != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(status);
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    return result;
  }
  // Feed and read on separate threads so that no pipe fills up.
  std::thread feeder([fd = in[1], text = input.value_or("")] {
    // A write may take only part of the text, so the loop continues from `done`. It stops at the
    // first failed write and then closes the pipe, so the child sees end of file. Without input
    // the pipe is closed at once.
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  // The lambda captures `result` by reference, which holds because it is joined before `result` is
  // returned.
  std::thread error_reader([&] { drain(err[0], result.err); });
  drain(out[0], result.out);
  error_reader.join();
  feeder.join();
  ::close(out[0]);
  ::close(err[0]);
  // The child is reaped only after both streams have ended.
  result.status = wait_status(pid);
  return result;
}

// Joins the arguments with spaces for the failure message, and still returns standard output when
// the status is non-zero.
std::string run_ok(const std::vector<std::string>& argv, std::optional<std::string> input) {
  auto result = run(argv, std::move(input));
  if (result.status != 0) {
    std::string line;
    for (const auto& a : argv) line += a + " ";
    ADD_FAILURE() << line << "-> " << result.status << "\n" << result.err;
  }
  return result.out;
}

Subprocess::Subprocess(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& extra_env) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  // Every inherited entry whose name is overridden is dropped, then each extra_env pair is
  // appended. For example, an inherited PATH plus {"PATH": "/x"} leaves only PATH=/x. An entry
  // without '=' makes find return npos, so its whole text is the name.
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    const auto name = entry.substr(0, entry.find('='));
    if (!extra_env.contains(name)) env_text.push_back(entry);
  }
  for (const auto& [name, value] : extra_env) env_text.push_back(name + "=" + value);
  auto env = argv_of(env_text);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input reads from /dev/null, and standard error stays the test's own.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // A process group of its own, so that stop() also ends its children.
  posix_spawnattr_setpgroup(&attr, 0);
  // A group id of 0 makes the new group id equal to the child's pid, so -m_pid in stop() addresses
  // the whole group.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  auto args = argv_of(argv);
  const int status = ::posix_spawnp(&m_pid, args[0], &actions, &attr, args.data(), env.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (status != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(status);
    // -1 makes stop() skip the kill and the reaping.
    m_pid = -1;
    ::close(out[0]);
    return;
  }
  m_out = out[0];
}

Subprocess::~Subprocess() { stop(); }

// Safe to call twice: after the first call m_pid and m_out are both -1. The destructor calls it as
// well.
void Subprocess::stop() {
  if (m_pid > 0) {
    ::kill(-m_pid, SIGTERM);
    // Reap; a process that ignores SIGTERM gets SIGKILL after a deadline.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    int status = 0;
    // Checks without blocking every 10 ms for up to 5 s. A waitpid error (-1) also ends the loop.
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(-m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
    m_pid = -1;
  }
  if (m_out >= 0) ::close(m_out);
  m_out = -1;
}

// Complete lines already buffered are returned first, so several lines taken in by one read are
// not lost. The returned line has no '\n'.
std::optional<std::string> Subprocess::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto newline = m_buffer.find('\n');
    if (newline != std::string::npos) {
      std::string line = m_buffer.substr(0, newline);
      m_buffer.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The time left is recomputed on each pass. Once it runs out, or the stream is closed, nothing
    // is returned, even if part of a line is buffered.
    if (left.count() <= 0 || m_out < 0) return std::nullopt;
    pollfd p{m_out, POLLIN, 0};
    // A poll timeout or interruption loops back, and the deadline check above ends the wait.
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(m_out, buffer, sizeof buffer);
    // End of file or a read error ends the wait, and any partial line stays in m_buffer.
    if (n <= 0) return std::nullopt;
    m_buffer.append(buffer, static_cast<std::size_t>(n));
  }
}

// `done` is checked before the deadline, so a condition that already holds returns true even with
// a zero timeout. Otherwise it is polled every 5 ms.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A file that cannot be opened yields an empty string, because the stream iterator is already at
// its end. Binary mode keeps the bytes unchanged.
std::string read_text(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

Bytes read_bytes(const fs::path& path) {
  const auto text = read_text(path);
  return Bytes(text.begin(), text.end());
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << text;
}

// Standard base64 with '=' padding, and an empty input gives an empty string. For "Ma" the loop is
// skipped (0 + 2 < 2 is false) and the two-byte branch gives v = 0x4D6100, whose groups 19, 22 and
// 4 give "TWE=".
std::string base64(const std::string& bytes) {
  static constexpr char Alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += Alphabet[v >> 18 & 63];
    out += Alphabet[v >> 12 & 63];
    out += Alphabet[v >> 6 & 63];
    out += Alphabet[v & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += Alphabet[v >> 18 & 63];
    out += Alphabet[v >> 12 & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += Alphabet[v >> 18 & 63];
    out += Alphabet[v >> 12 & 63];
    out += Alphabet[v >> 6 & 63];
    out += '=';
  }
  return out;
}

// Encodes the whole public-key file, bytes as read.
std::string MinisignKey::pubkey_text() const { return base64(read_text(public_file)); }

// -G generates a key pair, -W stores the secret key without a password, and -f overwrites existing
// files of the same names.
MinisignKey make_minisign_key(const fs::path& folder, const std::string& name) {
  MinisignKey key{folder / (name + ".pub"), folder / (name + ".key")};
  run_ok({"minisign", "-G", "-W", "-f", "-p", key.public_file.string(), "-s",
          key.secret_file.string()});
  return key;
}

std::string minisign_sign(const MinisignKey& key, const fs::path& file, SignatureKind kind) {
  const fs::path signature = file.string() + ".minisig";
  std::vector<std::string> argv{"minisign", "-S", "-s", key.secret_file.string(), "-m",
                                file.string(), "-x", signature.string()};
  if (kind == SignatureKind::Legacy) argv.push_back("-l");
  run_ok(argv);
  return read_text(signature);
}

void make_sample_bundle(const fs::path& bundle, const std::string& executable,
                        const std::string& marker) {
  fs::create_directories(bundle / "Contents/MacOS");
  fs::create_directories(bundle / "Contents/Resources/nested/deeper");
  write_text(bundle / "Contents/Info.plist",
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
             "<plist version=\"1.0\"><dict>\n"
             "<key>CFBundleExecutable</key><string>" + executable + "</string>\n"
             "<key>CFBundleShortVersionString</key><string>" + marker + "</string>\n"
             "</dict></plist>\n");
  const auto program = bundle / "Contents/MacOS" / executable;
  write_text(program, "#!/bin/sh\necho " + marker + "\n");
  // The script is made executable only after it is written.
  fs::permissions(program, fs::perms(0755));
  write_text(bundle / "Contents/Resources/nested/deeper/data.txt", "data of " + marker + "\n");
  write_text(bundle / "Contents/Resources/read-only.txt", "keep\n");
  // The file is made read-only only after it is written, for the same reason.
  fs::permissions(bundle / "Contents/Resources/read-only.txt", fs::perms(0444));
  // The relative target is resolved from Contents/Resources, so the link points to
  // nested/deeper/data.txt.
  fs::create_symlink("nested/deeper/data.txt", bundle / "Contents/Resources/link-to-data");
  // Shares data.txt's inode, which gives both names a link count of 2 and exercises the hard-link
  // check in compare().
  fs::create_hard_link(bundle / "Contents/Resources/nested/deeper/data.txt",
                       bundle / "Contents/Resources/hard-link");
  // Restricted last, after everything inside `nested` has been created.
  fs::permissions(bundle / "Contents/Resources/nested", fs::perms(0750));
  // Fixed, distinct times, so that a time that is not restored shows.
  run_ok({"find", bundle.string(), "-depth", "-exec", "touch", "-h", "-d", "2020-01-02 03:04:05",
          "{}", "+"});
  // Runs after the find pass, so the symbolic link itself (-h) ends up with a time different from
  // its target's.
  run_ok({"touch", "-h", "-d", "2021-03-04 05:06:07",
          (bundle / "Contents/Resources/link-to-data").string()});
  // The program also gets a time of its own.
  run_ok({"touch", "-d", "2019-05-06 07:08:09", program.string()});
}

// -C makes the archive entries start with folder_name instead of the full path of `parent`.
Bytes make_package(const fs::path& parent, const std::string& folder_name, const fs::path& out) {
  run_ok({"tar", "-czf", out.string(), "-C", parent.string(), folder_name});
  return read_bytes(out);
}

namespace {

// lstat compares links as links, not their targets. A missing entry or a type mismatch returns at
// once. Mode and time differences are collected and the comparison goes on.
void compare(const fs::path& expected, const fs::path& actual, const fs::path& relative,
             std::map<ino_t, fs::path>& expected_links, std::map<ino_t, fs::path>& actual_links,
             bool compare_time, std::vector<std::string>& differences) {
  struct stat e {}, a {};
  const auto name = relative.empty() ? std::string(".") : relative.string();
  if (::lstat(expected.c_str(), &e) != 0) {
    differences.push_back(name + ": missing in the expected tree");
    return;
  }
  if (::lstat(actual.c_str(), &a) != 0) {
    differences.push_back(name + ": missing");
    return;
  }
  if ((e.st_mode & S_IFMT) != (a.st_mode & S_IFMT)) {
    differences.push_back(name + ": different type");
    return;
  }
  // The mask 07777 covers the set-id and sticky bits as well as the permission bits. Link modes
  // are not compared.
  if (!S_ISLNK(e.st_mode) && (e.st_mode & 07777) != (a.st_mode & 07777)) {
    std::ostringstream text;
    text << name << ": mode " << std::oct << (a.st_mode & 07777) << " instead of "
         << (e.st_mode & 07777);
    differences.push_back(text.str());
  }
  // Compares whole seconds only.
  if (compare_time && e.st_mtim.tv_sec != a.st_mtim.tv_sec)
    differences.push_back(name + ": modification time " + std::to_string(a.st_mtim.tv_sec) +
                          " instead of " + std::to_string(e.st_mtim.tv_sec));
  if (S_ISLNK(e.st_mode)) {
    if (fs::read_symlink(expected) != fs::read_symlink(actual))
      differences.push_back(name + ": link target differs");
  } else if (S_ISREG(e.st_mode)) {
    if (read_text(expected) != read_text(actual)) differences.push_back(name + ": content differs");
    // The first entry seen for an inode records its relative path in each tree, and later entries
    // of that inode must map back to the same path. Names are visited in sorted order, so
    // Resources/hard-link is recorded before nested/deeper/data.txt, which then finds hard-link in
    // both maps. A separate copy in the actual tree would be new there, so e_new != a_new.
    if (e.st_nlink > 1 || a.st_nlink > 1) {
      // Hard links: the same files must share an inode in both trees.
      auto [ei, e_new] = expected_links.emplace(e.st_ino, relative);
      auto [ai, a_new] = actual_links.emplace(a.st_ino, relative);
      if (e_new != a_new || ei->second != ai->second)
        differences.push_back(name + ": hard links differ");
    }
  } else if (S_ISDIR(e.st_mode)) {
    // The union of both listings, so an entry missing on either side is reported. The std::set
    // also fixes the visiting order.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(expected)) names.insert(entry.path().filename());
    for (const auto& entry : fs::directory_iterator(actual)) names.insert(entry.path().filename());
    // Children always compare times, so compare_time affects only the root.
    for (const auto& child : names)
      compare(expected / child, actual / child, relative / child, expected_links, actual_links,
              true, differences);
  }
}

}  // namespace

std::vector<std::string> tree_differences(const fs::path& expected, const fs::path& actual,
                                          bool compare_root_time) {
  std::vector<std::string> differences;
  std::map<ino_t, fs::path> expected_links, actual_links;
  // Each call gets fresh inode maps, so hard links are matched only within one comparison.
  compare(expected, actual, {}, expected_links, actual_links, compare_root_time, differences);
  return differences;
}

// Not recursive. A missing folder yields an empty list through the error_code, and an empty prefix
// lists every entry.
std::vector<fs::path> entries_with_prefix(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
  return found;
}

// The path comes from a compile-time definition.
fs::path fixture_dir() { return LV_UPDATE_TEST_DIR; }

}  // namespace lindevaart::update::fixtures

#include <netinet/in.h>
#include <sys/socket.h>

namespace lindevaart::update::fixtures {

// m_dir is declared before m_process, so members are destroyed in the opposite order and the
// server is stopped before its folder is removed. Both files exist before the script starts.
UpdateServer::UpdateServer(Transport transport) : m_transport(transport) {
  write_text(m_dir / "routes.json", "{}");
  write_text(m_dir / "requests.log", "");
  std::vector<std::string> argv{"/usr/bin/python3", (fixture_dir() / "fixtures/update_server.py").string(),
                                "--routes", (m_dir / "routes.json").string(),
                                "--log", (m_dir / "requests.log").string()};
  if (transport == Transport::Plain) argv.push_back("--plain");
  m_process = std::make_unique<Subprocess>(argv);
  // Waits up to the default 20 s for the script's first output line, "PORT " followed by the
  // number.
  auto line = m_process->read_line();
  if (!line || !line->starts_with("PORT ")) {
    ADD_FAILURE() << "the update server did not start";
    return;
  }
  // Skips the five characters of "PORT ".
  m_port = std::stoi(line->substr(5));
}

// The port is 0 if the server did not start.
std::string UpdateServer::url(const std::string& path) const {
  return std::string(m_transport == Transport::Https ? "https" : "http") + "://127.0.0.1:" +
         std::to_string(m_port) + path;
}

void UpdateServer::set_routes(const nlohmann::json& routes) {
  // Written aside and renamed, so that the server never reads half a file.
  write_text(m_dir / "routes.tmp", routes.dump());
  // rename within one folder replaces routes.json in a single step.
  fs::rename(m_dir / "routes.tmp", m_dir / "routes.json");
}

// The log holds one JSON object per line. Empty lines are skipped, and a malformed line makes
// json::parse throw.
std::vector<nlohmann::json> UpdateServer::requests() const {
  std::vector<nlohmann::json> out;
  std::istringstream lines(read_text(m_dir / "requests.log"));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  return out;
}

std::vector<std::string> UpdateServer::request_paths() const {
  std::vector<std::string> paths;
  // Each logged request must carry a string "path".
  for (const auto& r : requests()) paths.push_back(r["path"].get<std::string>());
  return paths;
}

void UpdateServer::clear_requests() { write_text(m_dir / "requests.log", ""); }

// Binding port 0 lets the kernel pick a free port, and getsockname reads it back. Closing the
// socket frees it again, so the port is free only at the moment of return.
int unused_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

Tinyproxy::Tinyproxy() {
  // The port is chosen free just before tinyproxy binds it; another
  // process could take it in between, so a failed start tries again.
  for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt) {
    const int port = unused_port();
    // Emptying the log on each attempt keeps messages from a failed attempt from passing the
    // readiness check.
    const auto log = m_dir / "tinyproxy.log";
    write_text(log, "");
    write_text(m_dir / "tinyproxy.conf",
               "Port " + std::to_string(port) +
                   "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\nAllow 127.0.0.1\n"
                   "LogLevel Info\nLogFile \"" + log.string() + "\"\n");
    // -d keeps tinyproxy in the foreground, so the process that Subprocess stops is the proxy
    // itself.
    m_process = std::make_unique<Subprocess>(
        std::vector<std::string>{"tinyproxy", "-d", "-c", (m_dir / "tinyproxy.conf").string()});
    // Either log message counts as ready. Each attempt waits up to 10 s.
    if (wait_until([&] { return read_text(log).find("Starting main loop") != std::string::npos ||
                                read_text(log).find("Accepting connections") != std::string::npos; },
                   10s)) {
      m_port = port;
    } else {
      // Destroying the Subprocess stops the failed proxy before the next port is tried.
      m_process.reset();
    }
  }
  if (m_port == 0) ADD_FAILURE() << "tinyproxy did not start";
}

// Keeps the text after "): " from each log line that contains "Request (file descriptor".
std::vector<std::string> Tinyproxy::requests() const {
  std::vector<std::string> out;
  std::istringstream lines(read_text(m_dir / "tinyproxy.log"));
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find("): ");
    if (line.find("Request (file descriptor") != std::string::npos && at != std::string::npos)
      out.push_back(line.substr(at + 3));
  }
  return out;
}

}  // namespace lindevaart::update::fixtures

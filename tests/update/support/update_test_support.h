#pragma once
// What the update tests share: temporary folders, running the real tools
// (minisign, tar, python3, tinyproxy), background servers, and waiting on a
// condition with a deadline.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lindevaart::update::fixtures {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A fresh folder, removed with everything in it at the end of the scope.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "lv-update-test-",
                   const fs::path& parent = fs::temp_directory_path());
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const fs::path& path() const { return m_path; }
  [[nodiscard]] fs::path operator/(const fs::path& child) const { return m_path / child; }

 private:
  fs::path m_path;
};

struct RunResult {
  int status = -1;  // exit status, 128 + signal when killed
  std::string out;
  std::string err;
};

// Runs argv[0] (looked up in PATH) and waits; stdin is /dev/null unless
// `input` is given.
RunResult run(const std::vector<std::string>& argv, std::optional<std::string> input = {});
// Like `run`, but fails the test (ADD_FAILURE) on a non-zero status.
std::string run_ok(const std::vector<std::string>& argv, std::optional<std::string> input = {});

// A background process, killed (and reaped) when the object ends.
class Subprocess {
 public:
  Subprocess(const std::vector<std::string>& argv,
             const std::map<std::string, std::string>& extra_env = {});
  ~Subprocess();
  Subprocess(const Subprocess&) = delete;
  Subprocess& operator=(const Subprocess&) = delete;

  // The next line the process writes to standard output; nothing when the
  // deadline passes or the stream ends first.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout = 20s);
  [[nodiscard]] pid_t pid() const { return m_pid; }
  void stop();

 private:
  pid_t m_pid = -1;
  int m_out = -1;
  std::string m_buffer;
};

// Polls `done` until it holds or the deadline passes.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s);

std::string read_text(const fs::path& path);
Bytes read_bytes(const fs::path& path);
void write_text(const fs::path& path, const std::string& text);
std::string base64(const std::string& bytes);

// minisign key pairs and signatures made by the real tool.
struct MinisignKey {
  fs::path public_file, secret_file;
  // The base64 of the public-key file, as the settings carry it.
  [[nodiscard]] std::string pubkey_text() const;
};
MinisignKey make_minisign_key(const fs::path& folder, const std::string& name);
enum class SignatureKind { Prehashed, Legacy };
// Signs `file`; returns the text of the signature file.
std::string minisign_sign(const MinisignKey& key, const fs::path& file,
                          SignatureKind kind = SignatureKind::Prehashed);

// The sample application bundle: nested folders, an executable, a symbolic
// link, a hard link, a read-only file, an Info.plist naming `executable`.
void make_sample_bundle(const fs::path& bundle, const std::string& executable = "Lindevaart",
                        const std::string& marker = "new");
// tar -czf of `folder_name` inside `parent`.
Bytes make_package(const fs::path& parent, const std::string& folder_name, const fs::path& out);

// Every difference between two trees (types, permission bits, link
// targets, modification times in seconds, contents, hard-link sharing).
std::vector<std::string> tree_differences(const fs::path& expected, const fs::path& actual,
                                          bool compare_root_time = true);

// Entries of the temporary directory whose names start with `prefix`.
std::vector<fs::path> entries_with_prefix(const fs::path& folder, const std::string& prefix);

// The source folder of these tests (fixtures, scripts).
fs::path fixture_dir();

}  // namespace lindevaart::update::fixtures

#include <nlohmann/json.hpp>

namespace lindevaart::update::fixtures {

// The scripted server of fixtures/update_server.py on an ephemeral port of
// 127.0.0.1 (HTTPS with the local authority's certificate, or plain HTTP).
class UpdateServer {
 public:
  enum class Transport { Https, Plain };
  explicit UpdateServer(Transport transport = Transport::Https);

  [[nodiscard]] int port() const { return m_port; }
  // "https://127.0.0.1:<port>" + path
  [[nodiscard]] std::string url(const std::string& path) const;
  // Replaces the routes: path -> route object (see the script).
  void set_routes(const nlohmann::json& routes);
  // Requests so far (method, path, headers), oldest first.
  [[nodiscard]] std::vector<nlohmann::json> requests() const;
  [[nodiscard]] std::vector<std::string> request_paths() const;
  void clear_requests();

 private:
  TempDir m_dir{"lv-update-server-"};
  Transport m_transport;
  std::unique_ptr<Subprocess> m_process;
  int m_port = 0;
};

// tinyproxy on a free port of 127.0.0.1, logging every request.
class Tinyproxy {
 public:
  Tinyproxy();
  [[nodiscard]] int port() const { return m_port; }
  [[nodiscard]] std::string address() const { return "http://127.0.0.1:" + std::to_string(m_port); }
  // Request lines the proxy logged ("CONNECT 127.0.0.1:443 HTTP/1.1", ...).
  [[nodiscard]] std::vector<std::string> requests() const;

 private:
  TempDir m_dir{"lv-tinyproxy-"};
  std::unique_ptr<Subprocess> m_process;
  int m_port = 0;
};

// A port that nothing listens on (bound and released).
int unused_port();

}  // namespace lindevaart::update::fixtures

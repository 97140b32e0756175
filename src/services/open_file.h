#pragma once
// Opening files the way the file commands ask for it, and the open file as a
// resource the page holds by id.
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "bridge/resource_table.h"
#include "bridge/service.h"
#include "support/error.h"

namespace lindevaart::services {

// The flags of "plugin:fs|open" (and, narrowed, of "plugin:fs|write_file").
struct OpenOptions {
  bool read = false;
  bool write = false;
  bool append = false;
  bool truncate = false;
  bool create = false;
  bool create_new = false;
  std::optional<std::uint32_t> mode;   // permission bits of a new file
  std::optional<std::int64_t> base_dir;
};

// `{read, write, append, truncate, create, createNew, mode, baseDir}`; absent
// members are false / unset. An error names the member and what it expected.
[[nodiscard]] Result<OpenOptions> open_options(const bridge::Json& object);

// The options of a whole-file write: `{append, create, createNew, mode,
// baseDir}` from the "options" header's JSON text. Absent members mean: no
// append, create when missing, no create-new. Nothing for a header that is
// absent or does not read as such an object.
[[nodiscard]] std::optional<OpenOptions> write_file_options(const std::string* header);

// The options of a whole-file write without an "options" header: create when
// missing, truncate when present.
[[nodiscard]] OpenOptions default_write_file_options();

// A file descriptor that closes itself.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  ~UniqueFd();
  [[nodiscard]] int get() const { return m_fd; }

 private:
  int m_fd = -1;
};

// Opens `path` with exactly these flags. The error is the system's message.
[[nodiscard]] Result<UniqueFd> open_path(const std::string& path, const OpenOptions& options);

// Writes every byte (a short write continues). The error is the system's message.
[[nodiscard]] Result<void> write_all(int fd, std::span<const std::uint8_t> bytes);

// An open file in a webview's resource table. Writes through one handle are
// serialised, in the order the calls reach the lock.
class OpenFile final : public bridge::Resource {
 public:
  explicit OpenFile(UniqueFd fd) : m_fd(std::move(fd)) {}
  // One write at the current position; the count the system accepted.
  [[nodiscard]] Result<std::size_t> write_once(std::span<const std::uint8_t> bytes);

 private:
  std::mutex m_mutex;
  UniqueFd m_fd;
};

}  // namespace lindevaart::services

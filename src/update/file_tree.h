#pragma once
// Small file-system pieces the installer and the unpacker share: an owned
// descriptor, temporary folders, and removal of whole trees.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "update/update_error.h"

namespace lindevaart::update {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.m_fd, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  [[nodiscard]] int get() const { return m_fd; }
  [[nodiscard]] explicit operator bool() const { return m_fd >= 0; }
  void reset(int fd = -1);
  [[nodiscard]] int release() { return std::exchange(m_fd, -1); }

 private:
  int m_fd = -1;
};

// The user's temporary directory ($TMPDIR, else /tmp).
[[nodiscard]] std::filesystem::path temporary_directory();

// A new folder in `parent` named `prefix` + random characters (mkdtemp).
[[nodiscard]] UpdateResult<std::filesystem::path> make_temporary_folder(
    const std::filesystem::path& parent, std::string_view prefix);

// Removes `path` and everything below it, without following symbolic links.
// Folders left without write permission by an archive are opened up first.
// A missing path is not an error.
std::error_code remove_tree(const std::filesystem::path& path) noexcept;

// Removes a temporary folder when it goes out of scope, whatever happened.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(std::filesystem::path path) : m_path(std::move(path)) {}
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() { remove_tree(m_path); }
  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

}  // namespace lindevaart::update

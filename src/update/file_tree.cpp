/*
 * Provides owned descriptors, temporary folders and removal of whole trees. remove_tree first
 * tries a plain removal; only if that fails does it give folders owner permissions and try once
 * more.
 */
#include "update/file_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace lindevaart::update {

void UniqueFd::reset(int fd) {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = fd;
}

std::filesystem::path temporary_directory() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
  return "/tmp";
}

UpdateResult<std::filesystem::path> make_temporary_folder(const std::filesystem::path& parent,
                                                          std::string_view prefix) {
  std::string pattern = (parent / prefix).string() + "XXXXXX";
  // mkdtemp rewrites the six X's in place inside pattern's buffer, so on success pattern holds the
  // created folder's name; on failure errno becomes a file-system error.
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(UpdateError::file_system(errno));
  return std::filesystem::path(pattern);
}

namespace {

// Opens up every folder below `path` for its owner, so that removal can go
// on where an archive left a folder read-only. Folders only; links are not
// followed.
void open_up_folders(const std::filesystem::path& path) noexcept {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
  ::chmod(path.c_str(), (info.st_mode & 07777) | S_IRWXU);
  std::error_code ignored;
  for (std::filesystem::directory_iterator it(path, ignored), end; !ignored && it != end;
       it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) open_up_folders(it->path());
  }
}

}  // namespace

std::error_code remove_tree(const std::filesystem::path& path) noexcept {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (!error) return {};
  open_up_folders(path);
  error.clear();
  std::filesystem::remove_all(path, error);
  return error;
}

}  // namespace lindevaart::update

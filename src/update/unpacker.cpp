#include "update/unpacker.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "update/file_tree.h"

namespace lindevaart::update {
namespace {

using Components = std::vector<std::string>;

struct ArchiveDeleter {
  void operator()(archive* a) const { archive_read_free(a); }
};

UpdateError os_error(int error_number = errno) { return UpdateError::file_system(error_number); }

UpdateError outside_error(std::string_view path, std::string_view why) {
  return UpdateError::file_system(std::make_error_code(std::errc::operation_not_permitted),
                                  "archive entry `" + std::string(path) + "` " + std::string(why));
}

// The entry's path inside the destination: its components without the
// first one. "." and empty components are dropped; an absolute path or a
// ".." component is refused.
UpdateResult<Components> inner_components(std::string_view path) {
  if (path.starts_with('/')) return std::unexpected(outside_error(path, "has an absolute path"));
  Components components;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const auto part = path.substr(start, end - start);
    if (part == "..") return std::unexpected(outside_error(path, "leaves the bundle folder"));
    if (!part.empty() && part != ".") components.emplace_back(part);
    start = end + 1;
  }
  if (!components.empty()) components.erase(components.begin());
  return components;
}

struct EntryTimes {
  timespec times[2];  // access, modification
};

EntryTimes times_of(archive_entry* entry) {
  EntryTimes t;
  if (archive_entry_atime_is_set(entry)) {
    t.times[0] = {static_cast<time_t>(archive_entry_atime(entry)), archive_entry_atime_nsec(entry)};
  } else {
    t.times[0] = {0, UTIME_OMIT};
  }
  if (archive_entry_mtime_is_set(entry)) {
    t.times[1] = {static_cast<time_t>(archive_entry_mtime(entry)), archive_entry_mtime_nsec(entry)};
  } else {
    t.times[1] = {0, UTIME_OMIT};
  }
  return t;
}

// A folder entry's mode and times, applied once everything below it exists.
struct FolderMetadata {
  Components path;
  mode_t mode;
  EntryTimes times;
};

class Unpacker {
 public:
  explicit Unpacker(UniqueFd root) : m_root(std::move(root)) {}

  UpdateResult<void> run(archive* a) {
    for (;;) {
      archive_entry* entry = nullptr;
      const int status = archive_read_next_header(a, &entry);
      if (status == ARCHIVE_EOF) break;
      if (status < ARCHIVE_WARN) return std::unexpected(read_error(a));
      auto unpacked = unpack_entry(a, entry);
      if (!unpacked) return unpacked;
    }
    return apply_folder_metadata();
  }

 private:
  static UpdateError read_error(archive* a) {
    const int number = archive_errno(a);
    const char* text = archive_error_string(a);
    std::error_code code(number > 0 ? number : EIO, std::generic_category());
    return UpdateError::file_system(code, text != nullptr ? text : code.message());
  }

  UpdateResult<void> unpack_entry(archive* a, archive_entry* entry) {
    const char* raw_path = archive_entry_pathname(entry);
    if (raw_path == nullptr) raw_path = archive_entry_pathname_utf8(entry);
    if (raw_path == nullptr) return std::unexpected(os_error(EILSEQ));
    const std::string path = raw_path;
    auto components = inner_components(path);
    if (!components) return std::unexpected(components.error());

    const char* hardlink = archive_entry_hardlink(entry);
    const mode_t type = archive_entry_filetype(entry);
    const mode_t mode = archive_entry_perm(entry) & 0777;
    const EntryTimes times = times_of(entry);

    if (components->empty()) {
      // The top folder itself is the destination.
      if (hardlink == nullptr && type == AE_IFDIR) {
        m_folders.push_back({{}, mode, times});
        return {};
      }
      return std::unexpected(os_error(EISDIR));
    }

    const std::string leaf = components->back();
    components->pop_back();
    auto parent = open_parent(*components, path);
    if (!parent) return std::unexpected(parent.error());
    const int dir = *parent;

    // Anything but a regular file may change what a cached folder path
    // leads to, so the cache ends with it (kept open until this entry is done).
    UniqueFd keep_open;
    if (hardlink != nullptr || type != AE_IFREG) {
      keep_open = std::move(m_cached_parent);
      m_cached_path.clear();
    }
    if (hardlink != nullptr) return link_entry(dir, leaf, hardlink);
    switch (type) {
      case AE_IFREG:
        return write_file(a, dir, leaf, mode, times);
      case AE_IFDIR: {
        auto made = make_folder(dir, leaf);
        if (!made) return made;
        components->push_back(leaf);
        m_folders.push_back({std::move(*components), mode, times});
        return {};
      }
      case AE_IFLNK: {
        const char* target = archive_entry_symlink(entry);
        if (target == nullptr || *target == '\0') return std::unexpected(os_error(EINVAL));
        if (auto cleared = clear_path(dir, leaf); !cleared) return cleared;
        if (::symlinkat(target, dir, leaf.c_str()) != 0) return std::unexpected(os_error());
        ::utimensat(dir, leaf.c_str(), times.times, AT_SYMLINK_NOFOLLOW);
        return {};
      }
      default:
        // Devices, pipes and sockets have no place in an application bundle.
        return {};
    }
  }

  // Walks to the folder that holds the entry, creating missing folders
  // (mode 0777 before the file-creation mask) and refusing to pass through
  // anything but real folders. The most recent parent stays open, since
  // archives list a folder's files one after another.
  UpdateResult<int> open_parent(const Components& folders, std::string_view entry_path) {
    if (m_cached_parent && m_cached_path == folders) return m_cached_parent.get();
    auto opened = walk(folders, entry_path, Create::Missing);
    if (!opened) return std::unexpected(opened.error());
    m_cached_parent = std::move(*opened);
    m_cached_path = folders;
    return m_cached_parent.get();
  }

  enum class Create { Missing, Nothing };

  UpdateResult<UniqueFd> walk(const Components& folders, std::string_view entry_path,
                              Create create) const {
    UniqueFd current(::fcntl(m_root.get(), F_DUPFD_CLOEXEC, 0));
    if (!current) return std::unexpected(os_error());
    for (const auto& name : folders) {
      int fd = ::openat(current.get(), name.c_str(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd < 0 && errno == ENOENT && create == Create::Missing) {
        if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST)
          return std::unexpected(os_error());
        fd = ::openat(current.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      }
      if (fd < 0) {
        const int error = errno;
        // O_NOFOLLOW with O_DIRECTORY reports a link as ENOTDIR or ELOOP.
        struct stat info {};
        if ((error == ENOTDIR || error == ELOOP) &&
            ::fstatat(current.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISLNK(info.st_mode))
          return std::unexpected(outside_error(entry_path, "leads through a symbolic link"));
        return std::unexpected(os_error(error));
      }
      current.reset(fd);
    }
    return current;
  }

  // Makes room for a new entry: an existing file or link is replaced, an
  // existing empty folder too.
  static UpdateResult<void> clear_path(int dir, const std::string& leaf) {
    struct stat info {};
    if (::fstatat(dir, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return {};
      return std::unexpected(os_error());
    }
    const int flags = S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0;
    if (::unlinkat(dir, leaf.c_str(), flags) != 0) return std::unexpected(os_error());
    return {};
  }

  static UpdateResult<void> make_folder(int dir, const std::string& leaf) {
    struct stat info {};
    if (::fstatat(dir, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISDIR(info.st_mode)) return {};
      if (::unlinkat(dir, leaf.c_str(), 0) != 0) return std::unexpected(os_error());
    } else if (errno != ENOENT) {
      return std::unexpected(os_error());
    }
    // Owner-only until the end, so that even a read-only folder of the
    // archive can be filled; its own mode is applied last.
    if (::mkdirat(dir, leaf.c_str(), 0700) != 0) return std::unexpected(os_error());
    return {};
  }

  static UpdateResult<void> write_file(archive* a, int dir, const std::string& leaf, mode_t mode,
                                       const EntryTimes& times) {
    if (auto cleared = clear_path(dir, leaf); !cleared) return cleared;
    UniqueFd file(::openat(dir, leaf.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return std::unexpected(os_error());

    la_int64_t position = 0;
    for (;;) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      const int status = archive_read_data_block(a, &block, &size, &offset);
      if (status == ARCHIVE_EOF) break;
      if (status < ARCHIVE_WARN) return std::unexpected(read_error(a));
      if (offset != position) {
        // A hole of a sparse file.
        if (::lseek(file.get(), offset, SEEK_SET) < 0) return std::unexpected(os_error());
        position = offset;
      }
      const auto* bytes = static_cast<const char*>(block);
      while (size > 0) {
        const ssize_t written = ::write(file.get(), bytes, size);
        if (written < 0) {
          if (errno == EINTR) continue;
          return std::unexpected(os_error());
        }
        bytes += written;
        size -= static_cast<size_t>(written);
        position += written;
      }
    }
    // A trailing hole leaves the file shorter than it is; give it its size.
    if (::ftruncate(file.get(), position) != 0) return std::unexpected(os_error());
    if (::fchmod(file.get(), mode) != 0) return std::unexpected(os_error());
    if (::futimens(file.get(), times.times) != 0) return std::unexpected(os_error());
    // A late write error shows at close.
    if (::close(file.release()) != 0) return std::unexpected(os_error());
    return {};
  }

  UpdateResult<void> link_entry(int dir, const std::string& leaf, std::string_view target_path) {
    auto target = inner_components(target_path);
    if (!target) return std::unexpected(target.error());
    if (target->empty()) return std::unexpected(outside_error(target_path, "links to a folder"));
    const std::string target_leaf = target->back();
    target->pop_back();
    auto target_dir = walk(*target, target_path, Create::Nothing);
    if (!target_dir) return std::unexpected(target_dir.error());
    if (auto cleared = clear_path(dir, leaf); !cleared) return cleared;
    // Without AT_SYMLINK_FOLLOW a link to a symbolic link links the link
    // itself, never what it points to.
    if (::linkat(target_dir->get(), target_leaf.c_str(), dir, leaf.c_str(), 0) != 0)
      return std::unexpected(os_error());
    return {};
  }

  // Deepest folders first, so that setting a parent's time is not undone by
  // work below it.
  UpdateResult<void> apply_folder_metadata() {
    m_cached_parent.reset();
    for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) {
      auto folder = walk(it->path, "", Create::Nothing);
      if (!folder) return std::unexpected(folder.error());
      if (::fchmod(folder->get(), it->mode) != 0) return std::unexpected(os_error());
      if (::futimens(folder->get(), it->times.times) != 0) return std::unexpected(os_error());
    }
    return {};
  }

  UniqueFd m_root;
  UniqueFd m_cached_parent;
  Components m_cached_path;
  std::vector<FolderMetadata> m_folders;
};

}  // namespace

UpdateResult<void> unpack_package(std::span<const std::uint8_t> package,
                                  const std::filesystem::path& destination) {
  UniqueFd root(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root) return std::unexpected(os_error());

  std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
  if (!reader) return std::unexpected(os_error(ENOMEM));
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  if (archive_read_open_memory(reader.get(), package.data(), package.size()) != ARCHIVE_OK) {
    const char* text = archive_error_string(reader.get());
    return std::unexpected(UpdateError::file_system(std::make_error_code(std::errc::io_error),
                                                    text != nullptr ? text : "invalid archive"));
  }
  Unpacker unpacker(std::move(root));
  return unpacker.run(reader.get());
}

}  // namespace lindevaart::update

/*
 * Turns the page's JSON option objects into OpenOptions, opens paths with the matching POSIX
 * flags, and writes through descriptors. open_options parses a full option object and reports
 * which member was wrong. write_file_options parses the "options" header text of a whole-file
 * write and yields nothing on any problem; default_write_file_options covers a write with no
 * header. open_path checks the flag combination before calling open, retrying on EINTR, and hands
 * the descriptor to a UniqueFd that closes it on destruction or replacement. write_all loops until
 * every byte is written, while OpenFile::write_once makes one write under the handle's mutex and
 * returns the count accepted.
 */
#include "services/open_file.h"

#include "services/file_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>

namespace lindevaart::services {
namespace {

using bridge::Json;

// The system's text for an errno value, used as the error message of every failing system call
// below.
std::string system_message(int error) {
  return std::error_code(error, std::system_category()).message();
}

// An absent or null member leaves `flag` at its current value, so the caller's defaults survive;
// write_file_options relies on this for create=true. Any other non-boolean is an error naming the
// key.
Result<void> read_flag(const Json& object, const char* key, bool& flag) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_boolean()) return fail(std::string("invalid type for `") + key + "`, expected a boolean");
  flag = it->get<bool>();
  return {};
}

// Accepts only non-negative JSON integers. A signed value is checked against zero before the
// unsigned read, so -1 fails the type check instead of wrapping around. Values above T's maximum
// fail: 4294967296 does for a uint32_t mode. An absent or null member leaves `number` unset.
template <typename T>
Result<void> read_number(const Json& object, const char* key, std::optional<T>& number) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_number_integer() || (!it->is_number_unsigned() && it->get<std::int64_t>() < 0))
    return fail(std::string("invalid type for `") + key + "`, expected a non-negative integer");
  const auto value = it->get<std::uint64_t>();
  if (value > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
    return fail(std::string("invalid value for `") + key + "`: " + std::to_string(value));
  number = static_cast<T>(value);
  return {};
}

}  // namespace

// Stops at the first bad member and returns its error unchanged. The flags are read in the listed
// order, so when several members are bad, the one earliest in that list is reported.
Result<OpenOptions> open_options(const Json& object) {
  if (!object.is_object()) return fail("invalid type: expected an object");
  OpenOptions options;
  for (auto [key, flag] : {std::pair{"read", &options.read}, {"write", &options.write},
                           {"append", &options.append}, {"truncate", &options.truncate},
                           {"create", &options.create}, {"createNew", &options.create_new}})
    if (auto ok = read_flag(object, key, *flag); !ok) return std::unexpected(ok.error());
  if (auto ok = read_number(object, "mode", options.mode); !ok) return std::unexpected(ok.error());
  if (auto ok = read_number(object, "baseDir", options.base_dir); !ok)
    return std::unexpected(ok.error());
  return options;
}

OpenOptions default_write_file_options() {
  OpenOptions options;
  options.write = options.create = options.truncate = true;
  return options;
}

// Unlike open_options, every failure collapses into nullopt: unparsable text, a non-object, a
// wrong type, an out-of-range number, or a baseDir that base_directory rejects.
std::optional<OpenOptions> write_file_options(const std::string* header) {
  if (header == nullptr) return std::nullopt;
  // Parsing without exceptions yields a discarded value for bad text, which then fails the
  // is_object check.
  const Json object = Json::parse(*header, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) return std::nullopt;
  OpenOptions options;
  // Set before reading, so an absent "create" means create when missing, while an explicit false
  // still turns it off.
  options.create = true;
  for (auto [key, flag] : {std::pair{"append", &options.append}, {"create", &options.create},
                           {"createNew", &options.create_new}})
    if (!read_flag(object, key, *flag)) return std::nullopt;
  if (!read_number(object, "mode", options.mode) || !read_number(object, "baseDir", options.base_dir))
    return std::nullopt;
  if (options.base_dir && !base_directory(*options.base_dir)) return std::nullopt;
  // Write is forced on and truncate follows append. {"append": true} gives write and append
  // without truncation; {} gives write, create and truncate.
  options.write = true;
  options.truncate = !options.append;
  return options;
}

// Moving onto itself does nothing. Otherwise the descriptor held now is closed before the other's
// is taken, and the other is left at -1 so that its destructor closes nothing.
UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = std::exchange(other.m_fd, -1);
  }
  return *this;
}

// Only non-negative values are descriptors; -1 marks an empty or moved-from handle.
UniqueFd::~UniqueFd() {
  if (m_fd >= 0) ::close(m_fd);
}

Result<UniqueFd> open_path(const std::string& path, const OpenOptions& options) {
  // A NUL would end the name early: the file opened would not be the one
  // that the access check judged.
  if (path.find('\0') != std::string::npos)
    return fail("file name contained an unexpected NUL byte");

  // The combinations follow POSIX open(2): access mode first, then creation.
  int flags = O_CLOEXEC;
  // Append implies writing, so {append: true} alone opens write-only with O_APPEND.
  const bool writes = options.write || options.append;
  if (options.read && writes) flags |= O_RDWR;
  else if (writes) flags |= O_WRONLY;
  else if (options.read) flags |= O_RDONLY;
  else return fail(system_message(EINVAL));
  if (options.append) flags |= O_APPEND;

  // Creating or truncating needs write access. For example, {read: true, create: true} fails here,
  // before any open.
  if (!writes && (options.truncate || options.create || options.create_new))
    return fail(system_message(EINVAL));
  // Truncating an append-only file is refused unless createNew is set. With createNew, the new
  // file is empty anyway and truncate is ignored.
  if (options.append && options.truncate && !options.create_new)
    return fail(system_message(EINVAL));
  // O_CREAT|O_EXCL fails if the file already exists, so create and truncate are not added in that
  // case.
  if (options.create_new) flags |= O_CREAT | O_EXCL;
  else {
    if (options.create) flags |= O_CREAT;
    if (options.truncate) flags |= O_TRUNC;
  }

  // Only the permission, setuid, setgid and sticky bits of `mode` are kept. Without a mode, a new
  // file asks for 0666, which the process umask narrows. The mode matters only when this call
  // creates the file.
  const mode_t mode = options.mode ? static_cast<mode_t>(*options.mode & 07777) : 0666;
  int fd;
  // Open is retried while a signal interrupts it; any other failure returns errno's message.
  do fd = ::open(path.c_str(), flags, mode);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(system_message(errno));
  return UniqueFd(fd);
}

// Each write may accept fewer bytes than asked. The span advances by the count written, and the
// loop runs until it is empty. An empty span writes nothing and succeeds.
Result<void> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return fail(system_message(errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return {};
}

// Holding the mutex for the single write keeps concurrent writes through the same OpenFile from
// interleaving. A short count is returned as is, for the caller to handle.
Result<std::size_t> OpenFile::write_once(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(m_mutex);
  for (;;) {
    const ssize_t written = ::write(m_fd.get(), bytes.data(), bytes.size());
    if (written >= 0) return static_cast<std::size_t>(written);
    if (errno != EINTR) return fail(system_message(errno));
  }
}

}  // namespace lindevaart::services

/*
 * Installs a package by unpacking it into one temporary folder, moving the current bundle into
 * another, and renaming the unpacked tree into the bundle's place, putting the old bundle back if
 * that fails. When the bundle cannot be moved for lack of permission, the whole replace is handed
 * to a privileged shell command instead. Both temporary folders are removed on every return, so
 * after a success the old bundle, parked in the backup folder, is removed with it.
 */
#include "update/installer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "support/log.h"
#include "update/file_tree.h"
#include "update/privileged_command.h"
#include "update/process.h"
#include "update/unpacker.h"

namespace lindevaart::update {
namespace {

constexpr std::string_view LogSource = "zelto_plugin_updater";

// A free name beside the bundle for the privileged replace to park the old
// bundle under; random, so that it cannot meet anything already there.
std::filesystem::path set_aside_path(const std::filesystem::path& bundle) {
  static constexpr std::string_view Symbols = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device entropy;
  std::string suffix;
  // The suffix is 12 characters drawn from 36 symbols, with random_device read once for each
  // character.
  for (int i = 0; i < 12; ++i) suffix += Symbols[entropy() % Symbols.size()];
  return bundle.parent_path() / ("." + bundle.filename().string() + ".zelto-old-" + suffix);
}

bool exists_no_follow(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The old bundle is in the backup folder; put something new in its place,
// or put it back.
UpdateResult<void> replace(const std::filesystem::path& bundle,
                           const std::filesystem::path& unpacked,
                           const std::filesystem::path& old_bundle) {
  std::error_code error;
  // lstat is used rather than following links, so even a dangling symbolic link at the bundle's
  // path counts as present and is removed.
  if (exists_no_follow(bundle)) error = remove_tree(bundle);
  if (!error && std::rename(unpacked.c_str(), bundle.c_str()) != 0)
    error = std::error_code(errno, std::generic_category());
  if (!error) return {};
  // Restoring the old bundle is tried once and its result is not checked; the returned error
  // describes the failed removal or rename.
  std::rename(old_bundle.c_str(), bundle.c_str());
  return std::unexpected(UpdateError::file_system(error, error.message()));
}

UpdateResult<void> replace_with_privileges(const std::filesystem::path& bundle,
                                           const std::filesystem::path& unpacked,
                                           const PrivilegedShell& privileged_shell) {
  log::debug(LogSource, "app installation needs admin privileges");
  const std::string command =
      privileged_replace_command(bundle, unpacked, set_aside_path(bundle));
  // With no shell supplied the outcome is a failure, and any failure, whatever its text, becomes
  // the same permission-denied error.
  auto done = privileged_shell ? privileged_shell(command) : fail("no privileged shell");
  if (!done)
    return std::unexpected(UpdateError::file_system(
        std::make_error_code(std::errc::permission_denied), std::string(PrivilegedMoveFailed)));
  return {};
}

}  // namespace

UpdateResult<void> install_package(std::span<const std::uint8_t> package,
                                   const std::filesystem::path& bundle,
                                   const PrivilegedShell& privileged_shell) {
  const auto temporary = temporary_directory();
  auto backup_path = make_temporary_folder(temporary, BackupFolderPrefix);
  if (!backup_path) return std::unexpected(backup_path.error());
  TemporaryFolder backup(std::move(*backup_path));
  auto unpack_path = make_temporary_folder(temporary, UnpackFolderPrefix);
  if (!unpack_path) return std::unexpected(unpack_path.error());
  TemporaryFolder unpacked(std::move(*unpack_path));

  // Unpacking finishes before the bundle is touched, so a bad package leaves the installed app as
  // it was.
  if (auto done = unpack_package(package, unpacked.path()); !done) return done;

  const auto old_bundle = backup.path() / "current_app";
  const int moved = std::rename(bundle.c_str(), old_bundle.c_str()) == 0 ? 0 : errno;
  if (moved == 0) {
    if (auto done = replace(bundle, unpacked.path(), old_bundle); !done) return done;
  } else if (moved == EACCES || moved == EPERM) {
    if (auto done = replace_with_privileges(bundle, unpacked.path(), privileged_shell); !done)
      return done;
  } else {
    return std::unexpected(UpdateError::file_system(moved));
  }

  // A fresh modification time on the bundle folder; the outcome does not
  // matter.
  (void)run_and_wait("/usr/bin/touch", {"touch", bundle.string()});
  return {};
}

}  // namespace lindevaart::update

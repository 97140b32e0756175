#pragma once
// Installs a verified package over the application bundle: unpack beside
// it, move the old bundle aside, put the new one in place, restore the old
// one on failure, and remove both temporary folders at the end whatever
// happened. When the bundle's folder is not the user's to change, the
// replace runs through the system's administrator prompt.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "support/error.h"
#include "update/update_error.h"

namespace lindevaart::update {

// Runs a shell command with administrator rights after asking the user (the
// platform's run_privileged_shell); an error for a refusal, a cancelled
// prompt or a failed command. Called on the installing thread.
using PrivilegedShell = std::function<Result<void>(const std::string& command)>;

inline constexpr std::string_view BackupFolderPrefix = "zelto_current_app";
inline constexpr std::string_view UnpackFolderPrefix = "zelto_updated_app";
inline constexpr std::string_view PrivilegedMoveFailed = "Failed to move the new app into place";

// Replaces the folder `bundle` by the contents of `package`. The temporary
// folders are made in the user's temporary directory ($TMPDIR or /tmp).
[[nodiscard]] UpdateResult<void> install_package(std::span<const std::uint8_t> package,
                                                 const std::filesystem::path& bundle,
                                                 const PrivilegedShell& privileged_shell);

}  // namespace lindevaart::update

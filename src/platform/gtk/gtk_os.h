#pragma once
// Operating-system services on a Linux desktop: the default handler of a
// URL, the file manager, administrator rights through polkit, the XDG
// directories and the process's own launch arguments.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace lindevaart::platform::gtk {

[[nodiscard]] Result<void> open_with_default_handler(std::string_view url,
                                                     std::optional<std::string_view> program);
[[nodiscard]] Result<void> show_in_file_manager(const std::vector<std::string>& paths);
[[nodiscard]] Result<void> run_as_administrator(const std::string& command);
[[nodiscard]] std::optional<std::string> xdg_directory(StandardDirectory kind,
                                                       std::string_view identifier);
// The arguments this process was started with, without the program name.
[[nodiscard]] std::vector<std::string> own_launch_arguments();

}  // namespace lindevaart::platform::gtk

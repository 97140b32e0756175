#pragma once
// The replace that needs administrator rights, as text: a POSIX shell command
// in which every path is quoted so that each of its characters is literal,
// and the AppleScript that runs such a command with administrator
// privileges on macOS. No part of a package or a manifest ever becomes shell
// or script syntax here: paths are data.
#include <filesystem>
#include <string>
#include <string_view>

namespace lindevaart::update {

// 'text' for a POSIX shell: single quotes, each ' written as '\''.
[[nodiscard]] std::string shell_quote(std::string_view text);

// Replaces `bundle` by `unpacked`, keeping the old bundle when the new one
// cannot be put in place: the old bundle is first renamed to `set_aside` (a
// free name beside it), then the new one is moved in; on success the old one
// is removed, on failure it is moved back and the command fails.
[[nodiscard]] std::string privileged_replace_command(const std::filesystem::path& bundle,
                                                     const std::filesystem::path& unpacked,
                                                     const std::filesystem::path& set_aside);

// `text` as an AppleScript string literal: in double quotes, with backslash,
// double quote and the line-breaking characters escaped.
[[nodiscard]] std::string applescript_string_literal(std::string_view text);

// do shell script "<command>" with administrator privileges
[[nodiscard]] std::string administrator_applescript(std::string_view shell_command);

}  // namespace lindevaart::update

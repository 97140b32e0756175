#pragma once
// What the update path needs to know about, and do with, processes: the
// running executable, its arguments, and starting programs without a shell.
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/error.h"
#include "support/expected.h"

namespace lindevaart::update {

// The path of the running executable (/proc/self/exe). The first answer is
// remembered: once an install has moved the bundle away the link names a
// file that no longer exists there.
[[nodiscard]] Result<std::string> current_executable();

// Starts `path` with `arguments` (argv[0] first) in a session of its own,
// with default signal handling and no descriptor beyond 0-2 inherited; does
// not wait for it.
[[nodiscard]] Result<pid_t> spawn_detached(const std::string& path,
                                           const std::vector<std::string>& arguments);

// Starts `path` with `arguments` (argv[0] first) and waits for it; the exit
// status, or an error when it could not be started.
[[nodiscard]] Result<int> run_and_wait(const std::string& path,
                                       const std::vector<std::string>& arguments);

}  // namespace lindevaart::update

#pragma once
// Starts the application anew after an install. The application framework's
// restart calls it once windows and webviews are released, and then ends the
// process with status 0 whatever happened here.
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/error.h"

namespace lindevaart::update {

// The executable to start in place of `running`: when `running` lies in the
// "Contents/MacOS" folder of an application bundle, the file of that folder
// named by CFBundleExecutable in Contents/Info.plist (read now, so that a new
// version whose executable has another name still starts); else `running`.
[[nodiscard]] std::string relaunch_executable(const std::string& running);

// Starts `relaunch_executable(running)` with `arguments` (without the program
// name), detached. A failure is written as "failed to restart app: {error}"
// and returned.
Result<pid_t> relaunch(const std::string& running, const std::vector<std::string>& arguments);

// The same for this process: its executable and its arguments.
Result<pid_t> relaunch();

}  // namespace lindevaart::update

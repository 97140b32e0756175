#pragma once
// The arguments this process was started with, program path first. Read
// from the operating system, so it is the same answer wherever it is asked.
#include <string>
#include <vector>

namespace lindevaart::platform {

[[nodiscard]] std::vector<std::string> process_arguments();

}  // namespace lindevaart::platform

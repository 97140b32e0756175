#pragma once
// How the process ends. Fatal start-up failures: a message on standard error and exit status 101,
// never a dialog. The texts are part of the application's contract with
// whoever starts it (scripts, the relauncher, support staff).
#include <string_view>

namespace lindevaart::shell {

inline constexpr int FatalExitStatus = 101;

inline constexpr std::string_view ContextThreadFailed = "unable to create thread with 8MiB stack";
inline constexpr std::string_view ContextCreationFailed =
    "the generated Zelto `Context` panicked during creation";
inline constexpr std::string_view BuildFailed = "error while running zelto application";
inline constexpr std::string_view SetupFailed = "Failed to setup app";
inline constexpr std::string_view SetupStepFailed = "error encountered during setup hook";

// Writes `message` and a line feed to standard error and ends the process
// with status 101 at once: no exit handling runs, no destructor runs (a
// runtime worker may still be busy).
[[noreturn]] void exit_fatally(std::string_view message) noexcept;

// Ends the process with `status` after flushing the standard streams; the
// runtime's workers are not joined (see runtime.h).
[[noreturn]] void end_process(int status) noexcept;

}  // namespace lindevaart::shell

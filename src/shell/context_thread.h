#pragma once
// Context creation runs on a thread of its own with a large stack, while the
// calling (main) thread waits for it.
#include <functional>

#include "config/shell_config.h"
#include "support/error.h"

namespace lindevaart::shell {

using ContextFactory = std::function<Result<config::ShellContext>()>;

// The thread is named "generated zelto context creation"; Linux keeps 15
// bytes of a thread name, so the system shows "generated zelto".
inline constexpr const char* ContextThreadName = "generated zelto context creation";
inline constexpr const char* ContextThreadShortName = "generated zelto";
inline constexpr std::size_t ContextThreadStackSize = 8 * 1024 * 1024;

// Runs `factory` on that thread and hands its result over. Ends the process
// with status 101 when the thread cannot be started, or when the factory fails
// (an error value or an exception).
[[nodiscard]] config::ShellContext create_context_on_thread(const ContextFactory& factory);

}  // namespace lindevaart::shell

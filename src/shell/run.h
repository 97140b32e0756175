#pragma once
// The spine of the application: describe it, create its configuration, build
// it and run the event loop until it quits.
#include <functional>
#include <memory>

#include "platform/platform.h"
#include "shell/app_builder.h"
#include "shell/context_thread.h"
#include "support/error.h"

namespace lindevaart::shell {

using PlatformFactory = std::function<Result<std::unique_ptr<platform::Platform>>()>;

// The application's description: its services in their fixed order, the
// menu-event handler and the setup step.
[[nodiscard]] AppBuilder describe_application();

// Creates the configuration with `make_context` on the context-creation
// thread, makes the platform, builds `description` and runs the event loop.
// Returns the loop's exit status; fatal start-up failures end the process with
// status 101 and their message on standard error.
[[nodiscard]] int run_application(AppBuilder description, const ContextFactory& make_context,
                                  const PlatformFactory& make_platform);

// `run` with another context creation, on the real window shell (tests inject
// failures through it). Ends the process with the loop's exit status.
[[noreturn]] void run_with(const ContextFactory& make_context);

// The process entry's one call.
[[noreturn]] void run();

}  // namespace lindevaart::shell

#pragma once
// The application's own code around the services: the setup step, the
// menu-event handler and the second-instance handler.
#include <string>

#include "support/error.h"

namespace lindevaart::shell {

class App;

// Runs once on the main thread when the event loop is ready, after the main
// window is made: registers "updater", installs the menu bar with the update
// item, puts `PendingUpdate` with an empty slot and starts the start-up update
// check as a detached background task.
[[nodiscard]] Result<void> setup_application(App& app);

// Every menu event, on the main thread; only the update item produces one.
void handle_menu_event(App& app, const std::string& id);

// A later launch handed over to this instance (called on a runtime worker):
// the window "main" comes to the front, on the main thread.
void focus_main_window(App& app);

}  // namespace lindevaart::shell

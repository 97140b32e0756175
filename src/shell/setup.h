#pragma once
// The application's own code around the services: the setup step, the
// menu-event handler and the second-instance handler.
#include <functional>
#include <memory>
#include <string>

#include "bridge/service.h"
#include "support/error.h"

namespace lindevaart::shell {

class App;
class UpdateMenuItem;

// The update flow's parts of the setup step. The application uses the
// updater's own; tests of the framework put stand-ins in their place so that
// no check goes out to the network.
struct UpdateSetup {
  // Makes the "updater" service.
  std::function<std::unique_ptr<bridge::Service>()> make_service;
  // The start-up check, run as a detached background task.
  std::function<void(App&, std::shared_ptr<UpdateMenuItem>)> check;

  [[nodiscard]] static UpdateSetup updater();
};

// Runs once on the main thread when the event loop is ready, after the main
// window is made: registers "updater", installs the menu bar with the update
// item, puts `PendingUpdate` with an empty slot and starts the start-up update
// check as a detached background task.
[[nodiscard]] Result<void> setup_application(App& app);
// The same with the given update parts.
[[nodiscard]] Result<void> setup_application_with(App& app, const UpdateSetup& update);

// Every menu event, on the main thread; only the update item produces one.
void handle_menu_event(App& app, const std::string& id);

// A later launch handed over to this instance (called on a runtime worker):
// the window "main" comes to the front, on the main thread.
void focus_main_window(App& app);

}  // namespace lindevaart::shell

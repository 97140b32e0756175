#include "shell/setup.h"

#include "shell/app.h"
#include "shell/menu_bar.h"
#include "update/pending_update.h"
#include "update/update_flow.h"
#include "update/updater_service.h"

namespace lindevaart::shell {

UpdateSetup UpdateSetup::updater() {
  return {&update::make_updater_service, &update::check_for_update};
}

Result<void> setup_application(App& app) { return setup_application_with(app, UpdateSetup::updater()); }

Result<void> setup_application_with(App& app, const UpdateSetup& update) {
  // The order matters: "updater" must exist before the update task asks for
  // it, and `PendingUpdate` before the task can stage anything.
  if (auto registered = app.register_service(update.make_service()); !registered) return registered;
  auto item = make_update_item(app);
  if (!item) return std::unexpected(item.error());
  if (auto installed = install_menu_bar(app, **item); !installed) return installed;
  app.state().put(std::make_shared<update::PendingUpdate>());
  // Detached: nobody waits for the task, cancels it or reads its result.
  app.spawn([&app, check = update.check, item = *item] { check(app, item); });
  return {};
}

void handle_menu_event(App& app, const std::string& id) { update::handle_menu_event(app, id); }

void focus_main_window(App& app) {
  app.platform().post([&app] {
    if (platform::Window* main = app.window("main")) main->focus();
  });
}

}  // namespace lindevaart::shell

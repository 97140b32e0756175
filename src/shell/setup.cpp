#include "shell/setup.h"

#include "shell/app.h"
#include "shell/menu_bar.h"
#include "update/pending_update.h"
#include "update/update_flow.h"
#include "update/updater_service.h"

namespace lindevaart::shell {

Result<void> setup_application(App& app) {
  // "updater" must exist before the update task asks for it.
  if (auto registered = app.register_service(update::make_updater_service()); !registered)
    return registered;
  auto item = install_application_menu(app);
  if (!item) return std::unexpected(item.error());
  // Registered before the task starts, so that it can stage a package.
  app.state().put(std::make_shared<update::PendingUpdate>());
  // Detached: nobody waits for it, cancels it or reads its result.
  app.spawn([&app, item = *item] { update::check_for_update(app, item); });
  return {};
}

void handle_menu_event(App& app, const std::string& id) { update::handle_menu_event(app, id); }

void focus_main_window(App& app) {
  app.platform().post([&app] {
    if (platform::Window* main = app.window("main")) main->focus();
  });
}

}  // namespace lindevaart::shell

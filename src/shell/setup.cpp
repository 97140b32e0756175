#include "shell/setup.h"

#include "shell/app.h"
#include "shell/menu_bar.h"

namespace lindevaart::shell {

Result<void> setup_application(App& app) {
  // Wired when the updater lands: app.register_service(update::make_updater_service()),
  // returning its error; "updater" must exist before the update task asks for it.
  auto item = make_update_item(app);
  if (!item) return std::unexpected(item.error());
  if (auto installed = install_menu_bar(app, **item); !installed) return installed;
  // Wired when the update flow lands:
  // app.state().put(std::make_shared<update::PendingUpdate>()), then
  // app.spawn([&app, item = *item] { update::check_for_update(app, item); }).
  return {};
}

void handle_menu_event(App& app, const std::string& id) {
  (void)app;
  (void)id;
  // Wired when the update flow lands: update::handle_menu_event(app, id).
}

void focus_main_window(App& app) {
  app.platform().post([&app] {
    if (platform::Window* main = app.window("main")) main->focus();
  });
}

}  // namespace lindevaart::shell

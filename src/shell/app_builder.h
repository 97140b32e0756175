#pragma once
// The description of an application: its services in a fixed order, the
// menu-event handler and the setup step. Registration only records; the build
// initialises every service.
#include <memory>
#include <vector>

#include "bridge/service.h"
#include "config/shell_config.h"
#include "platform/platform.h"
#include "shell/shell_app.h"
#include "support/error.h"

namespace lindevaart::shell {

class AppBuilder {
 public:
  AppBuilder();

  AppBuilder& service(std::unique_ptr<bridge::Service> service);
  AppBuilder& on_menu_event(MenuEventHandler handler);
  AppBuilder& setup(SetupStep step);
  // Replaces the shell's built-in services (tests use small stand-ins).
  AppBuilder& builtin_services(BuiltinServices make);
  // Replaces how a restart starts the application anew (tests do).
  AppBuilder& relauncher(Relauncher relaunch);

  // Builds the application on `platform`: puts the stock menu bar in place,
  // registers and initialises the built-in services, then initialises the
  // described services in registration order. The first failure ends the
  // build with its error.
  [[nodiscard]] Result<std::unique_ptr<ShellApp>> build(platform::Platform& platform,
                                                        config::ShellContext context) &&;

 private:
  std::vector<std::unique_ptr<bridge::Service>> m_services;
  MenuEventHandler m_on_menu_event;
  SetupStep m_setup;
  BuiltinServices m_builtin_services;
  Relauncher m_relaunch;
};

// The shell's own built-in services: "path", "event", "window", "webview",
// "app", "resources", "image", "menu", then "__ZELTO_CHANNEL__".
[[nodiscard]] std::vector<std::unique_ptr<bridge::Service>> default_builtin_services(App& app);

}  // namespace lindevaart::shell

/*
 * Collects services and handlers, then build creates the ShellApp, installs the stock menu bar,
 * and registers the built-in services followed by the described ones. By default, the built-in set
 * comes from the bridge, and the relauncher ignores relaunch's result. build takes the builder as
 * an rvalue because it moves the handlers, the setup step and the services out of it.
 */
#include "shell/app_builder.h"

#include "bridge/builtin_services.h"
#include "shell/menu_bar.h"
#include "update/relauncher.h"

namespace lindevaart::shell {

// By default, a restart calls update::relaunch and discards its result.
AppBuilder::AppBuilder()
    : m_builtin_services(&default_builtin_services),
      m_relaunch([] { (void)update::relaunch(); }) {}

AppBuilder& AppBuilder::service(std::unique_ptr<bridge::Service> service) {
  m_services.push_back(std::move(service));
  return *this;
}

AppBuilder& AppBuilder::on_menu_event(MenuEventHandler handler) {
  m_on_menu_event = std::move(handler);
  return *this;
}

AppBuilder& AppBuilder::setup(SetupStep step) {
  m_setup = std::move(step);
  return *this;
}

AppBuilder& AppBuilder::builtin_services(BuiltinServices make) {
  m_builtin_services = std::move(make);
  return *this;
}

AppBuilder& AppBuilder::relauncher(Relauncher relaunch) {
  m_relaunch = std::move(relaunch);
  return *this;
}

// The app exists before the menu bar is set, and the built-ins register before the described
// services, so every described service is initialised after them. On a failure, the partly built
// app is destroyed and the error is returned.
Result<std::unique_ptr<ShellApp>> AppBuilder::build(platform::Platform& platform,
                                                    config::ShellContext context) && {
  auto app = std::make_unique<ShellApp>(platform, std::move(context), std::move(m_on_menu_event),
                                        std::move(m_setup), std::move(m_relaunch));
  // Menu clicks reach the application through the loop's event sink. The
  // stock menu bar stays until the setup step installs the application's own.
  if (auto stock = platform.set_menu_bar(stock_menu_bar(app->config().product_name)); !stock)
    return std::unexpected(stock.error());
  // An empty BuiltinServices function skips the built-ins entirely.
  if (m_builtin_services)
    for (auto& service : m_builtin_services(*app))
      if (auto added = app->register_service(std::move(service)); !added)
        return std::unexpected(added.error());
  for (auto& service : m_services)
    if (auto added = app->register_service(std::move(service)); !added)
      return std::unexpected(added.error());
  // Drops the moved-from, now null, entries.
  m_services.clear();
  return app;
}

// The application is ignored; the list comes from bridge::make_builtin_services.
std::vector<std::unique_ptr<bridge::Service>> default_builtin_services(App& app) {
  (void)app;
  return bridge::make_builtin_services();
}

}  // namespace lindevaart::shell

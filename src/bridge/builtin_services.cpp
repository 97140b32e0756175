/*
 * Builds the shell's built-in services as CommandService instances, each registering named
 * handlers that answer through the Reply they receive. The app service answers from the
 * application's config, the resources service closes entries of the calling webview's resource
 * table, and the rest come from their own factory functions.
 */
#include "bridge/builtin_services.h"

#include "bridge/command_service.h"
#include "bridge/resource_table.h"
#include "config/shell_config.h"
#include "shell/app.h"

namespace lindevaart::bridge {

std::unique_ptr<Service> make_app_service() {
  auto service = std::make_unique<CommandService>("app");
  service->on("version", [](shell::App& app, const CommandCall&, Reply& reply) {
    reply.ok(app.config().version);
  });
  service->on("name", [](shell::App& app, const CommandCall&, Reply& reply) {
    reply.ok(app.config().product_name);
  });
  service->on("identifier", [](shell::App& app, const CommandCall&, Reply& reply) {
    reply.ok(app.config().identifier);
  });
  return service;
}

std::unique_ptr<Service> make_resources_service() {
  auto service = std::make_unique<CommandService>("resources");
  service->on("close", [](shell::App& app, const CommandCall& call, Reply& reply) {
    // On an empty result the handler returns without replying itself.
    auto rid = arg_or_reply<std::uint32_t>(call, "rid", reply);
    if (!rid) return;
    auto table = app.resources(call.webview_label);
    // A webview with no table and an id the table will not close get the same error.
    if (!table || !table->close(*rid)) {
      reply.error("resource id " + std::to_string(*rid) + " is invalid");
      return;
    }
    reply.ok(nullptr);
  });
  return service;
}

std::vector<std::unique_ptr<Service>> make_builtin_services() {
  std::vector<std::unique_ptr<Service>> services;
  services.push_back(make_path_service());
  services.push_back(make_event_service());
  services.push_back(make_window_service());
  services.push_back(make_webview_service());
  services.push_back(make_app_service());
  services.push_back(make_resources_service());
  // Image and menu handles are not offered to pages in this application.
  services.push_back(std::make_unique<CommandService>("image"));
  services.push_back(std::make_unique<CommandService>("menu"));
  services.push_back(make_channel_service());
  return services;
}

}  // namespace lindevaart::bridge

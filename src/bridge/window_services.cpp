#include "bridge/builtin_services.h"
#include "bridge/command_service.h"
#include "bridge/page_scripts.h"
#include "config/shell_config.h"
#include "shell/app.h"

namespace lindevaart::bridge {
namespace {

// A handler whose work needs the calling window, which lives on the main
// thread. The work is posted there and answers from there: a worker must not
// wait for the main thread while it is inside a handler, since the service
// list stays locked until the handler returns.
using WindowWork = std::function<Json(shell::App&, platform::Window&)>;

CommandService::Handler on_window(WindowWork work) {
  return [work = std::move(work)](shell::App& app, const CommandCall& call, Reply& reply) {
    app.platform().post([&app, work, label = call.window_label, reply]() mutable {
      platform::Window* window = app.window(label);
      if (window == nullptr) {
        reply.error("window not found");
        return;
      }
      reply.ok(work(app, *window));
    });
  };
}

// Answers with `list(app)`, made on the main thread.
CommandService::Handler on_main_thread(std::function<Json(shell::App&)> list) {
  return [list = std::move(list)](shell::App& app, const CommandCall&, Reply& reply) {
    app.platform().post([&app, list, reply]() mutable { reply.ok(list(app)); });
  };
}

}  // namespace

std::unique_ptr<Service> make_window_service() {
  auto service = std::make_unique<CommandService>("window", drag_region_script());
  service->on("internal_toggle_maximize", on_window([](shell::App&, platform::Window& window) {
    window.toggle_maximize();
    return Json();
  }));
  // The window system moves the window itself on this platform layer; the
  // command exists so that the drag-region script has a target.
  service->on("start_dragging", on_window([](shell::App&, platform::Window&) { return Json(); }));
  service->on("is_visible", on_window([](shell::App&, platform::Window& window) {
    return Json(window.is_visible());
  }));
  service->on("is_minimized", on_window([](shell::App&, platform::Window& window) {
    return Json(window.is_minimized());
  }));
  service->on("inner_size", on_window([](shell::App&, platform::Window& window) {
    const platform::Size size = window.content_size();
    return Json{{"width", size.width}, {"height", size.height}};
  }));
  service->on("title", on_window([](shell::App& app, platform::Window& window) {
    for (const auto& settings : app.config().windows)
      if (settings.label == window.label()) return Json(settings.title);
    return Json("");
  }));
  service->on("get_all_windows", on_main_thread([](shell::App& app) {
    Json labels = Json::array();
    for (platform::Window* window : app.platform().windows()) labels.push_back(window->label());
    return labels;
  }));
  return service;
}

std::unique_ptr<Service> make_webview_service() {
  auto service = std::make_unique<CommandService>("webview", print_script());
  // No print panel and no web inspector in this application.
  service->on("print", [](shell::App&, const CommandCall&, Reply& reply) { reply.ok(nullptr); });
  service->on("internal_toggle_devtools",
              [](shell::App&, const CommandCall&, Reply& reply) { reply.ok(nullptr); });
  service->on("get_all_webviews", on_main_thread([](shell::App& app) {
    Json webviews = Json::array();
    for (platform::Window* window : app.platform().windows())
      webviews.push_back(Json{{"label", window->webview().label()}, {"windowLabel", window->label()}});
    return webviews;
  }));
  return service;
}

}  // namespace lindevaart::bridge

#pragma once
// The shell's built-in services, registered while the application is built.
#include <memory>
#include <vector>

#include "bridge/service.h"

namespace lindevaart::bridge {

// In registration order: "path", "event", "window", "webview", "app",
// "resources", "image", "menu", "__ZELTO_CHANNEL__". They find the bridge's
// shared state (event hub, channel queue) in the application's state
// registry, so the `Bridge` must exist before their first call.
[[nodiscard]] std::vector<std::unique_ptr<Service>> make_builtin_services();

[[nodiscard]] std::unique_ptr<Service> make_path_service();
[[nodiscard]] std::unique_ptr<Service> make_event_service();
[[nodiscard]] std::unique_ptr<Service> make_window_service();
[[nodiscard]] std::unique_ptr<Service> make_webview_service();
[[nodiscard]] std::unique_ptr<Service> make_app_service();
[[nodiscard]] std::unique_ptr<Service> make_resources_service();
[[nodiscard]] std::unique_ptr<Service> make_channel_service();

}  // namespace lindevaart::bridge

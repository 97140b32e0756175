#pragma once
// The application handle that every service, handler and task receives.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/listen_target.h"
#include "platform/platform.h"
#include "shell/state_registry.h"
#include "support/error.h"

namespace lindevaart::config { struct ShellContext; struct ShellConfig; }
namespace lindevaart::bridge { class Service; class ResourceTable; }

namespace lindevaart::shell {

class App {
 public:
  virtual ~App() = default;

  [[nodiscard]] virtual const config::ShellContext& context() const = 0;
  [[nodiscard]] virtual const config::ShellConfig& config() const = 0;
  [[nodiscard]] virtual StateRegistry& state() = 0;
  [[nodiscard]] virtual platform::Platform& platform() = 0;

  // Starts a background task on the shared asynchronous runtime.
  virtual void spawn(std::function<void()> task) = 0;

  // The window with this label, or nullptr. Main thread.
  [[nodiscard]] virtual platform::Window* window(std::string_view label) = 0;

  // Emits an event to the page listeners (all, or those the target selects)
  // and to native listeners of the same name. Any thread.
  virtual void emit(const std::string& event, const nlohmann::json& payload,
                    std::optional<bridge::ListenTarget> target = std::nullopt) = 0;
  // Native listener; returns its id. Any thread.
  virtual std::uint64_t listen(const std::string& event,
                               std::function<void(const nlohmann::json& payload)> handler) = 0;

  // The resource table of a webview (open file handles live there until the
  // webview is destroyed). Any thread.
  [[nodiscard]] virtual std::shared_ptr<bridge::ResourceTable> resources(
      std::string_view webview_label) = 0;

  // Registers a service on the running application; it is initialised at once.
  virtual Result<void> register_service(std::unique_ptr<bridge::Service> service) = 0;

  // Ends the event loop with `code` after every service's exit handling.
  virtual void exit(int code) = 0;
  // Releases windows and webviews without exit events, starts the
  // application's executable anew with the same arguments and ends this
  // process with status 0. Main thread.
  [[noreturn]] virtual void restart() = 0;
};

}  // namespace lindevaart::shell

#pragma once
// The native side of the page bridge: what a webview needs (the document-start
// scripts, the "ipc" scheme handler and message handler), dispatch of page
// calls to the services, and events toward the page.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/invoke_key.h"
#include "bridge/listen_target.h"
#include "bridge/service_registry.h"
#include "platform/platform.h"

namespace lindevaart::shell { class App; }

namespace lindevaart::bridge {

class CapabilityTable;

class Bridge {
 public:
  // Puts the bridge's shared state (event hub, channel queue, page delivery)
  // into the application's state registry, where the built-in services find it.
  Bridge(shell::App& app, const ServiceRegistry& services,
         std::shared_ptr<const CapabilityTable> capabilities, std::string invoke_key);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Adds to a webview about to be made: the bridge's document-start scripts
  // followed by each service's page script in registration order, the "ipc"
  // scheme handler and the "ipc" message handler. `window_label` is the
  // label of the window the webview belongs to.
  void attach(platform::WebViewOptions& webview, const std::string& window_label);

  // Events (any thread): to page listeners through the target filter, and to
  // native listeners of the same name.
  void emit(const std::string& event, const nlohmann::json& payload,
            std::optional<ListenTarget> target);
  std::uint64_t listen(const std::string& event,
                       std::function<void(const nlohmann::json&)> handler);

 private:
  struct State;
  // The handlers given to webviews hold it weakly: a webview may outlive the
  // bridge, and then its calls are answered with an error.
  std::shared_ptr<State> m_state;
};

}  // namespace lindevaart::bridge

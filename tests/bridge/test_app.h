/*
 * TestApp implements shell::App over a chosen platform. The constructor fills a fixed shell
 * configuration and capability table, start registers services and makes the Bridge, and
 * open_window attaches each webview to that bridge before asking the platform for a window. The
 * App overrides pass events and listeners to the bridge and hand out one shared resource table per
 * label, made on first request. start must run before open_window, emit or listen, since they
 * dereference the bridge. EchoService answers each of its commands with a JSON picture of the
 * call, showing tests how it arrived.
 */
#pragma once
// A small application for bridge tests: a platform (the headless one unless
// given another), the bridge with the real capability table, the built-in
// services and whatever services a test adds, and one window "main".
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/builtin_services.h"
#include "bridge/capability_table.h"
#include "bridge/resource_table.h"
#include "config/capabilities.h"
#include "config/shell_config.h"
#include "platform/headless/headless_platform.h"
#include "shell/app.h"
#include "shell/runtime.h"

namespace lindevaart::bridge::testing {

inline constexpr const char* ProductionHost = "localhost:8443";
inline constexpr const char* StagingHost = "localhost:8444";
// The production host with the https scheme; the main window's URL is built from it.
inline constexpr const char* ProductionOrigin = "https://localhost:8443";

class TestApp final : public shell::App {
 public:
  explicit TestApp(std::unique_ptr<platform::Platform> platform =
                       std::make_unique<platform::headless::HeadlessPlatform>())
      : m_platform(std::move(platform)) {
    m_context.config.product_name = "Lindevaart";
    m_context.config.version = "0.1.1";
    m_context.config.identifier = "nl.lindevaart.app";
    m_context.config.production_host = ProductionHost;
    m_context.config.staging_host = StagingHost;
    config::WindowSettings main;
    main.url = std::string(ProductionOrigin) + "/new";
    main.title = "Lindevaart";
    m_context.config.windows.push_back(main);
    auto table = make_capability_table(ProductionHost, StagingHost);
    // When make_capability_table fails, the capabilities stay default-constructed and the app is
    // still built.
    if (table) m_context.capabilities = *table;
  }

  // Registers the built-in services and then `services`, and makes the
  // bridge; `open_main` makes the window "main" loading `url` (on the
  // headless platform at once; on a real one when its loop is ready).
  void start(std::vector<std::unique_ptr<Service>> services = {}) {
    // Built-ins are added first. The result of add is ignored here, unlike in register_service,
    // which reports a refused add as "taken".
    for (auto& service : make_builtin_services()) m_services.add(std::move(service));
    for (auto& service : services) m_services.add(std::move(service));
    // Until this runs m_bridge is null, so open_window, emit and listen need start first.
    m_bridge = std::make_unique<Bridge>(*this, m_services, m_context.capabilities, key);
  }

  Result<platform::Window*> open_window(
      std::string label, std::string url,
      const std::function<void(platform::WebViewOptions&)>& adjust = {}) {
    platform::WebViewOptions webview;
    webview.label = label;
    webview.url = std::move(url);
    // attach runs before adjust, so a test's adjust sees, and may override, what the bridge set on
    // the webview options.
    m_bridge->attach(webview, label);
    if (adjust) adjust(webview);
    platform::WindowOptions window;
    window.label = std::move(label);
    window.title = "Lindevaart";
    window.content_size = {1280, 832};
    return m_platform->create_window(window, std::move(webview));
  }

  // Headless platform only.
  platform::headless::HeadlessPlatform& headless() {
    // Valid only when the constructor got a HeadlessPlatform, as it does by default.
    return static_cast<platform::headless::HeadlessPlatform&>(*m_platform);
  }
  // Dereferences the webview labelled "main", so a window with that label must be open.
  platform::headless::HeadlessWebView& webview() { return *headless().webview("main"); }

  // shell::App
  const config::ShellContext& context() const override { return m_context; }
  const config::ShellConfig& config() const override { return m_context.config; }
  shell::StateRegistry& state() override { return m_state; }
  platform::Platform& platform() override { return *m_platform; }
  void spawn(std::function<void()> task) override { shell::spawn(std::move(task)); }
  platform::Window* window(std::string_view label) override { return m_platform->window(label); }
  void emit(const std::string& event, const nlohmann::json& payload,
            std::optional<ListenTarget> target) override {
    m_bridge->emit(event, payload, std::move(target));
  }
  std::uint64_t listen(const std::string& event,
                       std::function<void(const nlohmann::json&)> handler) override {
    return m_bridge->listen(event, std::move(handler));
  }
  std::shared_ptr<ResourceTable> resources(std::string_view label) override {
    // The mutex guards m_resources against concurrent callers across lookup and creation; later
    // calls with the same label share the table made by the first.
    std::lock_guard lock(m_mutex);
    auto& table = m_resources[std::string(label)];
    if (!table) table = std::make_shared<ResourceTable>();
    return table;
  }
  Result<void> register_service(std::unique_ptr<Service> service) override {
    if (!m_services.add(std::move(service))) return fail("taken");
    return {};
  }
  // exit does nothing, so a test is never ended by it; restart aborts, which meets its
  // [[noreturn]].
  void exit(int) override {}
  [[noreturn]] void restart() override { std::abort(); }

  // Made once per TestApp and passed to the bridge in start; it is public, so tests can put it on
  // calls the bridge must accept.
  const std::string key = make_invoke_key();

 private:
  std::unique_ptr<platform::Platform> m_platform;
  config::ShellContext m_context;
  shell::StateRegistry m_state;
  ServiceRegistry m_services;
  std::unique_ptr<Bridge> m_bridge;
  std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<ResourceTable>> m_resources;
};

// A service that answers every one of its commands with what it received.
class EchoService final : public Service {
 public:
  EchoService(std::string name, std::vector<std::string> commands,
              std::optional<std::string> page_script = std::nullopt)
      : m_name(std::move(name)), m_commands(std::move(commands)), m_page_script(std::move(page_script)) {}
  std::string_view name() const override { return m_name; }
  std::optional<std::string> page_script() const override { return m_page_script; }
  bool has_command(std::string_view command) const override {
    for (const auto& c : m_commands)
      if (c == command) return true;
    return false;
  }
  void handle(shell::App& app, CommandCall call, Reply reply) override {
    // Counts every call in the counter that all EchoService instances share, then answers with a
    // JSON picture of the call.
    ++calls;
    Json echo;
    echo["command"] = call.command;
    echo["window"] = call.window_label;
    echo["webview"] = call.webview_label;
    // Scheme calls carry every request header; message-channel calls only
    // the page's own.
    echo["transport"] = call.headers.find("Zelto-Invoke-Key") ? "scheme" : "message";
    echo["onMainThread"] = app.platform().is_main_thread();
    // The body is either Json or Bytes; bytes are echoed as a string of the same bytes.
    if (const auto* json = std::get_if<Json>(&call.body)) {
      echo["json"] = *json;
    } else {
      const auto& bytes = std::get<Bytes>(call.body);
      echo["bytes"] = std::string(bytes.begin(), bytes.end());
    }
    echo["commandScope"] = call.command_scope.allow;
    echo["globalScope"] = call.global_scope.allow;
    if (const std::string* header = call.headers.find("X-Test")) echo["header"] = *header;
    reply.ok(echo);
  }
  // Static and never reset in this class, so it accumulates across tests.
  static inline std::atomic<int> calls{0};

 private:
  std::string m_name;
  std::vector<std::string> m_commands;
  std::optional<std::string> m_page_script;
};

}  // namespace lindevaart::bridge::testing

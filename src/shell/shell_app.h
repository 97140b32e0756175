#pragma once
// The built application: owns the configuration and the services, answers
// the event loop's events, and is the handle every service receives.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/service_registry.h"
#include "config/shell_config.h"
#include "platform/platform.h"
#include "shell/app.h"

namespace lindevaart::shell {

// Called on the main thread for every menu event with the clicked item's id.
using MenuEventHandler = std::function<void(App& app, const std::string& id)>;
// Called once on the main thread when the event loop is ready, after the
// configured windows are made.
using SetupStep = std::function<Result<void>(App& app)>;
// Starts the application's executable anew (restart); its failure is the
// relauncher's to report.
using Relauncher = std::function<void()>;
// Makes the shell's built-in services, in their registration order.
using BuiltinServices = std::function<std::vector<std::unique_ptr<bridge::Service>>(App& app)>;

class ShellApp final : public App, public platform::EventSink {
 public:
  ShellApp(platform::Platform& platform, config::ShellContext context,
           MenuEventHandler on_menu_event, SetupStep setup, Relauncher relaunch);
  ~ShellApp() override;
  ShellApp(const ShellApp&) = delete;
  ShellApp& operator=(const ShellApp&) = delete;

  // Runs the event loop on the calling (main) thread until the application
  // quits; returns the loop's exit status. Called once.
  int run();

  // The services in registration order (built-in ones first).
  [[nodiscard]] const bridge::ServiceRegistry& services() const { return m_services; }
  // Whether the setup step has run.
  [[nodiscard]] bool setup_done() const { return m_setup_done; }

  // App
  [[nodiscard]] const config::ShellContext& context() const override { return m_context; }
  [[nodiscard]] const config::ShellConfig& config() const override { return m_context.config; }
  [[nodiscard]] StateRegistry& state() override { return m_state; }
  [[nodiscard]] platform::Platform& platform() override { return m_platform; }
  void spawn(std::function<void()> task) override;
  [[nodiscard]] platform::Window* window(std::string_view label) override;
  void emit(const std::string& event, const nlohmann::json& payload,
            std::optional<bridge::ListenTarget> target = std::nullopt) override;
  std::uint64_t listen(const std::string& event,
                       std::function<void(const nlohmann::json& payload)> handler) override;
  [[nodiscard]] std::shared_ptr<bridge::ResourceTable> resources(
      std::string_view webview_label) override;
  Result<void> register_service(std::unique_ptr<bridge::Service> service) override;
  void exit(int code) override;
  [[noreturn]] void restart() override;

  // EventSink (main thread)
  void on_ready() override;
  void on_open_urls(std::vector<std::string> urls) override;
  void on_menu_event(const std::string& id) override;
  void on_window_destroyed(const std::string& label) override;
  bool on_exit_requested(int code) override;
  void on_exit(int code) override;

 private:
  // Makes every configured window whose `create` is set, in list order.
  Result<void> make_configured_windows();
  void deliver(const bridge::RunEvent& event);
  void visit_services(const std::function<void(bridge::Service&)>& visit);

  platform::Platform& m_platform;
  config::ShellContext m_context;
  MenuEventHandler m_on_menu_event;
  SetupStep m_setup;
  Relauncher m_relaunch;
  StateRegistry m_state;
  bridge::ServiceRegistry m_services;
  bool m_setup_done = false;

  std::mutex m_resources_mutex;
  std::map<std::string, std::shared_ptr<bridge::ResourceTable>, std::less<>> m_resources;

  // The page bridge: made with the application, before any window; events
  // to the page and to native listeners go through it.
  std::unique_ptr<bridge::Bridge> m_bridge;
};

}  // namespace lindevaart::shell

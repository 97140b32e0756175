#include "shell/shell_app.h"

#include "bridge/resource_table.h"
#include "config/local_content.h"
#include "shell/main_window.h"
#include "shell/menu_bar.h"
#include "shell/process_exit.h"
#include "shell/runtime.h"
#include "support/log.h"
#include "web/url.h"

namespace lindevaart::shell {

ShellApp::ShellApp(platform::Platform& platform, config::ShellContext context,
                   MenuEventHandler on_menu_event, SetupStep setup, Relauncher relaunch)
    : m_platform(platform),
      m_context(std::move(context)),
      m_on_menu_event(std::move(on_menu_event)),
      m_setup(std::move(setup)),
      m_relaunch(std::move(relaunch)),
      // One invoke key per process, made here, before any window exists.
      m_bridge(std::make_unique<bridge::Bridge>(*this, m_services, m_context.capabilities,
                                                bridge::make_invoke_key())) {}

ShellApp::~ShellApp() {
  // The update task may still hold the item; it must not reach a platform
  // that is going away.
  if (auto item = m_state.get<UpdateMenuItem>()) item->detach();
}

int ShellApp::run() {
  const int code = m_platform.run(*this);
  if (auto item = m_state.get<UpdateMenuItem>()) item->detach();
  return code;
}

void ShellApp::spawn(std::function<void()> task) { shell::spawn(std::move(task)); }

platform::Window* ShellApp::window(std::string_view label) { return m_platform.window(label); }

void ShellApp::emit(const std::string& event, const nlohmann::json& payload,
                    std::optional<bridge::ListenTarget> target) {
  m_bridge->emit(event, payload, std::move(target));
}

std::uint64_t ShellApp::listen(const std::string& event,
                               std::function<void(const nlohmann::json& payload)> handler) {
  return m_bridge->listen(event, std::move(handler));
}

std::shared_ptr<bridge::ResourceTable> ShellApp::resources(std::string_view webview_label) {
  std::lock_guard lock(m_resources_mutex);
  auto it = m_resources.find(webview_label);
  if (it == m_resources.end())
    it = m_resources.emplace(std::string(webview_label), std::make_shared<bridge::ResourceTable>())
             .first;
  return it->second;
}

Result<void> ShellApp::register_service(std::unique_ptr<bridge::Service> service) {
  if (!service) return fail("no service given");
  const std::string name(service->name());
  const bool taken = m_services.with(name, [](const bridge::Service* s) { return s != nullptr; });
  if (taken) return fail("a service named `" + name + "` is registered already");
  // Initialised the moment it is registered, with its settings entry.
  if (auto ready = service->initialise(*this, config().service_settings(name)); !ready)
    return fail("failed to initialise service `" + name + "`: " + ready.error().message);
  m_services.add(std::move(service));
  return {};
}

void ShellApp::exit(int code) { m_platform.exit(code); }

void ShellApp::restart() {
  // Exit clean-up without exit events: the services keep what they would
  // release at exit (the single-instance socket file, for one), but stop
  // serving other processes before the successor starts.
  visit_services([this](bridge::Service& service) { service.before_restart(*this); });
  m_platform.destroy_all_windows();
  {
    std::lock_guard lock(m_resources_mutex);
    m_resources.clear();
  }
  // Starts the bundle's executable anew with the same arguments; a failure
  // is logged ("failed to restart app: …") and the process still ends with
  // status 0.
  if (m_relaunch) m_relaunch();
  end_process(0);
}

Result<void> ShellApp::make_configured_windows() {
  for (const auto& settings : config().windows) {
    if (!settings.create) continue;
    auto window = window_options(settings, m_context.default_icon);
    auto webview = webview_options(settings, config().identifier);
    m_bridge->attach(webview, settings.label);
    webview.scheme_handlers.emplace_back(
        std::string(config::LocalContentScheme),
        config::make_local_content_handler(m_context.assets, settings.url,
                                           [this](std::function<void()> task) { spawn(std::move(task)); }));
    auto made = m_platform.create_window(window, std::move(webview));
    if (!made) return std::unexpected(made.error());
  }
  return {};
}

void ShellApp::deliver(const bridge::RunEvent& event) {
  visit_services([&](bridge::Service& service) { service.on_run_event(*this, event); });
}

void ShellApp::visit_services(const std::function<void(bridge::Service&)>& visit) {
  // Services are never removed, so the list may be walked unlocked; a service
  // may register another (or emit) while it is visited.
  std::vector<bridge::Service*> services;
  m_services.each([&](bridge::Service& s) { services.push_back(&s); });
  for (bridge::Service* service : services) visit(*service);
}

void ShellApp::on_ready() {
  if (m_setup_done) return;
  m_setup_done = true;
  if (auto made = make_configured_windows(); !made)
    exit_fatally(std::string(SetupFailed) + ": " + made.error().message);
  if (m_setup)
    if (auto done = m_setup(*this); !done)
      exit_fatally(std::string(SetupFailed) + ": " + std::string(SetupStepFailed) + ": " +
                   done.error().message);
  deliver({.kind = bridge::RunEventKind::Ready});
}

void ShellApp::on_open_urls(std::vector<std::string> urls) {
  // Each text is parsed as a URL and serialised again; texts that do not
  // parse are dropped, the others keep their order.
  std::vector<std::string> parsed;
  for (const auto& text : urls)
    if (auto url = web::Url::parse(text)) parsed.push_back(url->href());
  deliver({.kind = bridge::RunEventKind::OpenUrls, .urls = std::move(parsed)});
}

void ShellApp::on_menu_event(const std::string& id) {
  if (m_on_menu_event) m_on_menu_event(*this, id);
}

void ShellApp::on_window_destroyed(const std::string& label) {
  {
    std::lock_guard lock(m_resources_mutex);
    if (auto it = m_resources.find(label); it != m_resources.end()) m_resources.erase(it);
  }
  // The application does not stay running without a window.
  if (m_platform.windows().empty()) m_platform.exit(0);
}

bool ShellApp::on_exit_requested(int code) {
  (void)code;
  return false;  // nothing in this application prevents quitting
}

void ShellApp::on_exit(int code) {
  (void)code;
  deliver({.kind = bridge::RunEventKind::Exit});
}

}  // namespace lindevaart::shell

/*
 * Keeps the latest deep-link URLs the app was opened with and serves them through the "deep-link"
 * service. initialise creates the shared DeepLinkState, puts it into the app's state and declares
 * the configured schemes to the platform. After that, each open-URL run event announces the URLs
 * and replaces the stored list, and "get_current" reads it. DeepLinkState takes its mutex for
 * every read and replacement.
 */
#include "instance/deep_link.h"

#include "shell/app.h"

namespace lindevaart::instance {
namespace {

using bridge::Json;

class DeepLinkService final : public bridge::Service {
 public:
  std::string_view name() const override { return "deep-link"; }

  Result<void> initialise(shell::App& app, const Json* settings) override {
    // Missing settings become a null Json, for which desktop_schemes returns an empty list.
    const Json entry = settings != nullptr ? *settings : Json();
    m_state = std::make_shared<DeepLinkState>(entry);
    app.state().put(m_state);
    // Where scheme links arrive as launch arguments, the platform needs to
    // know which arguments are links of ours.
    app.platform().declare_url_schemes(desktop_schemes(entry));
    return {};
  }

  void on_run_event(shell::App& app, const bridge::RunEvent& event) override {
    // Events arriving before initialise has created the state are ignored.
    if (event.kind != bridge::RunEventKind::OpenUrls || !m_state) return;
    try {
      app.emit(std::string(NewUrlEvent), Json(event.urls));
    } catch (...) {
      // Announcing is best effort; the links are kept regardless.
    }
    // Runs after the emit attempt, so the list is replaced even when announcing throws.
    m_state->replace(event.urls);
  }

  bool has_command(std::string_view command) const override {
    return command == "get_current" || command == "register" || command == "unregister" ||
           command == "is_registered";
  }

  void handle(shell::App&, bridge::CommandCall call, bridge::Reply reply) override {
    if (call.command == "get_current") {
      // Nothing is stored before the first open-URL event; the reply is then null.
      const auto current = m_state ? m_state->current() : std::nullopt;
      reply.ok(current ? Json(*current) : Json());
      return;
    }
    // The other three commands need a string "protocol" argument: without one they answer with its
    // error, and with one they answer "unsupported platform".
    if (auto protocol = call.arg<std::string>("protocol"); !protocol) {
      reply.error(protocol.error().message);
      return;
    }
    // Registering schemes at run time is a matter of the packaging here.
    reply.error("unsupported platform");
  }

 private:
  std::shared_ptr<DeepLinkState> m_state;
};

void collect_schemes(const Json& desktop, std::vector<std::string>& schemes) {
  // Non-objects, a missing or non-array "schemes", and non-string entries are skipped without
  // error.
  if (!desktop.is_object()) return;
  const auto list = desktop.find("schemes");
  if (list == desktop.end() || !list->is_array()) return;
  for (const Json& scheme : *list)
    if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
}

}  // namespace

std::optional<std::vector<std::string>> DeepLinkState::current() const {
  std::lock_guard lock(m_mutex);
  return m_current;
}

void DeepLinkState::replace(std::vector<std::string> urls) {
  std::lock_guard lock(m_mutex);
  m_current = std::move(urls);
}

std::vector<std::string> desktop_schemes(const Json& settings) {
  std::vector<std::string> schemes;
  if (!settings.is_object()) return schemes;
  const auto desktop = settings.find("desktop");
  if (desktop == settings.end()) return schemes;
  // "desktop" may be one object or an array of them: {"desktop":{"schemes":["lindevaart"]}} gives
  // ["lindevaart"].
  if (desktop->is_array()) {
    for (const Json& entry : *desktop) collect_schemes(entry, schemes);
  } else {
    collect_schemes(*desktop, schemes);
  }
  return schemes;
}

std::unique_ptr<bridge::Service> make_deep_link_service() {
  return std::make_unique<DeepLinkService>();
}

}  // namespace lindevaart::instance

#include "instance/single_instance.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "config/shell_config.h"
#include "platform/process_arguments.h"
#include "shell/app.h"
#include "support/log.h"

namespace lindevaart::instance {
namespace {

constexpr std::string_view NotifyFailed = "single_instance failed to notify - launching normally: ";
constexpr std::string_view ListenFailed =
    "single_instance failed to listen to other processes - launching normally: ";
constexpr std::string_view NotifiedFailed = "single_instance failed to be notified: ";

void record(log::Level level, std::string_view text, const std::string& error) {
  log::write(level, log::AppSource, std::string(text) + error);
}

class SingleInstanceService final : public bridge::Service {
 public:
  SingleInstanceService(SecondInstanceHandler handler, std::chrono::milliseconds read_timeout)
      : m_handler(std::move(handler)), m_read_timeout(read_timeout) {}

  std::string_view name() const override { return "single-instance"; }

  Result<void> initialise(shell::App& app, const bridge::Json*) override {
    m_path = socket_path(app.config().identifier);
    const ProbeResult probe =
        hand_over(m_path, encode_handover(current_working_directory(), platform::process_arguments()));
    switch (probe.outcome) {
      case ProbeOutcome::HandedOver:
        // The running instance owns the socket file and everything else;
        // nothing of this process needs to be undone.
        std::fflush(nullptr);
        std::_Exit(0);
      case ProbeOutcome::Refused:
        record(log::Level::Debug, NotifyFailed, probe.error);
        return {};
      case ProbeOutcome::Vacant:
        break;
    }
    auto listener = Listener::bind(m_path, m_read_timeout);
    if (!listener) {
      record(log::Level::Error, ListenFailed, listener.error().message);
      return {};
    }
    m_listener = *listener;
    app.spawn([listener = m_listener, handler = m_handler, &app] {
      listener->serve(
          [&](Handover handover) {
            try {
              if (handler) handler(app, handover.arguments, handover.working_directory);
              // The desktop passes scheme links as arguments; those of a
              // later launch reach this instance only through its message.
              app.platform().handle_launch_arguments(handover.arguments);
            } catch (...) {
              // A failing handler costs this hand-over, not the listener.
            }
          },
          [](const std::string& error) { record(log::Level::Debug, NotifiedFailed, error); });
    });
    return {};
  }

  void before_restart(shell::App&) override {
    // The successor finds the socket refusing and listens in this one's place.
    if (m_listener) m_listener->stop();
  }

  void on_run_event(shell::App&, const bridge::RunEvent& event) override {
    if (event.kind != bridge::RunEventKind::Exit) return;
    if (m_listener) m_listener->stop();
    if (!m_path.empty()) ::unlink(m_path.c_str());
  }

 private:
  SecondInstanceHandler m_handler;
  std::chrono::milliseconds m_read_timeout;
  std::string m_path;
  std::shared_ptr<Listener> m_listener;
};

}  // namespace

std::unique_ptr<bridge::Service> make_single_instance_service(
    SecondInstanceHandler handler, std::chrono::milliseconds read_timeout) {
  return std::make_unique<SingleInstanceService>(std::move(handler), read_timeout);
}

}  // namespace lindevaart::instance

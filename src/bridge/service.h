#pragma once
// A registrable unit of the application: a name, an initialisation, the run
// events it cares about, the page commands it answers and at most one page
// script. The bridge routes "plugin:" + name + "|" + command to it.
#include "support/expected.h"
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/call.h"
#include "support/error.h"

namespace lindevaart::shell { class App; }

namespace lindevaart::bridge {

// The allow and deny entries of one scope (each entry a JSON object such as
// {"path": "**"} or {"url": "https://*"}).
struct Scope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

// Answers one call exactly once, from any thread. Copies answer the same
// call: the first answer through any copy counts, later ones are ignored. When
// the last copy goes away unanswered, the call is answered with an error so no
// promise hangs.
class Reply {
 public:
  explicit Reply(std::function<void(CallReply)> deliver);

  void ok(const Json& value);
  void raw(Bytes bytes);
  void error(std::string message);
  void send(CallReply reply);
  // Whether an answer has been sent (through any copy).
  [[nodiscard]] bool answered() const;

  // The error an unanswered call gets.
  static constexpr std::string_view Unanswered = "command handler ended without an answer";

 private:
  struct State;
  std::shared_ptr<State> m_state;
};

// One granted call as the service's handler receives it.
struct CommandCall {
  std::string command;  // the name inside the service: "write_file"
  CallBody body;
  platform::Headers headers;
  std::string window_label;
  std::string webview_label;
  Scope command_scope;  // union of the granted commands' scopes
  Scope global_scope;   // the service's global scope

  // Argument `key` of a JSON body, converted to T. Errors carry the exact
  // texts the page sees: "command <c> missing required key <k>" and
  // "invalid args `<k>` for command `<c>`: <message>".
  template <typename T>
  [[nodiscard]] Result<T> arg(std::string_view key) const;
  // Like `arg`, but an absent (or null) member gives nothing.
  template <typename T>
  [[nodiscard]] Result<std::optional<T>> optional_arg(std::string_view key) const;
};

enum class RunEventKind { Ready, OpenUrls, Exit };

struct RunEvent {
  RunEventKind kind;
  std::vector<std::string> urls;  // OpenUrls: parsed and serialized, in order
};

class Service {
 public:
  virtual ~Service() = default;
  [[nodiscard]] virtual std::string_view name() const = 0;
  // Called once while the application is built (or, for a service registered
  // later, at registration), on the main thread, with the settings entry of
  // the service's name (nullptr when it has none).
  virtual Result<void> initialise(shell::App& app, const Json* settings) {
    (void)app; (void)settings;
    return {};
  }
  // Main thread.
  virtual void on_run_event(shell::App& app, const RunEvent& event) {
    (void)app; (void)event;
  }
  // Main thread, when the application is about to start itself anew (no
  // exit event follows): stop serving other processes, which would otherwise
  // talk to this one instead of its successor.
  virtual void before_restart(shell::App& app) { (void)app; }
  // The script injected at document start of every page, if any.
  [[nodiscard]] virtual std::optional<std::string> page_script() const { return {}; }
  // Whether `command` (without the service prefix) is one of this service's.
  [[nodiscard]] virtual bool has_command(std::string_view command) const {
    (void)command;
    return false;
  }
  // Runs on a runtime worker for a granted call of a known command; answers
  // through `reply` exactly once, possibly later and from another thread.
  // The service list stays locked until `handle` returns, so it must not wait
  // for the main thread (post the work there and answer from there) nor for
  // the user.
  virtual void handle(shell::App& app, CommandCall call, Reply reply) {
    (void)app; (void)call;
    reply.error("Command not found");
  }
};

// ---------------------------------------------------------------- details

namespace detail {
[[nodiscard]] Error missing_key(std::string_view command, std::string_view key);
[[nodiscard]] Error invalid_arg(std::string_view command, std::string_view key,
                                std::string_view message);
[[nodiscard]] const Json* member(const CallBody& body, std::string_view key);
}  // namespace detail

template <typename T>
Result<T> CommandCall::arg(std::string_view key) const {
  const Json* value = detail::member(body, key);
  if (value == nullptr) return std::unexpected(detail::missing_key(command, key));
  try {
    return value->get<T>();
  } catch (const std::exception& e) {
    return std::unexpected(detail::invalid_arg(command, key, e.what()));
  }
}

template <typename T>
Result<std::optional<T>> CommandCall::optional_arg(std::string_view key) const {
  const Json* value = detail::member(body, key);
  if (value == nullptr || value->is_null()) return std::optional<T>{};
  try {
    return std::optional<T>(value->get<T>());
  } catch (const std::exception& e) {
    return std::unexpected(detail::invalid_arg(command, key, e.what()));
  }
}

}  // namespace lindevaart::bridge

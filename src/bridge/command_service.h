#pragma once
// A service made of a table of named command handlers, for services whose
// commands each answer on their own.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/service.h"

namespace lindevaart::bridge {

class CommandService : public Service {
 public:
  // Runs on a runtime worker; answers through `reply` (now or later).
  using Handler = std::function<void(shell::App& app, const CommandCall& call, Reply& reply)>;

  explicit CommandService(std::string name, std::optional<std::string> page_script = std::nullopt)
      : m_name(std::move(name)), m_page_script(std::move(page_script)) {}

  CommandService& on(std::string command, Handler handler) {
    m_handlers.insert_or_assign(std::move(command), std::move(handler));
    return *this;
  }

  [[nodiscard]] std::string_view name() const override { return m_name; }
  [[nodiscard]] std::optional<std::string> page_script() const override { return m_page_script; }
  [[nodiscard]] bool has_command(std::string_view command) const override {
    return m_handlers.find(command) != m_handlers.end();
  }
  void handle(shell::App& app, CommandCall call, Reply reply) override {
    auto it = m_handlers.find(call.command);
    if (it == m_handlers.end()) {
      reply.error("Command " + call.command + " not found");
      return;
    }
    it->second(app, call, reply);
  }

 private:
  std::string m_name;
  std::optional<std::string> m_page_script;
  std::map<std::string, Handler, std::less<>> m_handlers;
};

// The value of `read`, or nothing once the call is answered with its error.
template <typename T>
[[nodiscard]] std::optional<T> value_or_reply(Result<T> read, Reply& reply) {
  if (!read) {
    reply.error(read.error().message);
    return std::nullopt;
  }
  return std::move(*read);
}

// Reads argument `key` or answers the call with the argument's error.
// Usage: `auto path = arg_or_reply<std::string>(call, "path", reply); if (!path) return;`
template <typename T>
[[nodiscard]] std::optional<T> arg_or_reply(const CommandCall& call, std::string_view key,
                                            Reply& reply) {
  return value_or_reply(call.arg<T>(key), reply);
}

// The same for an argument that may be absent (or null).
template <typename T>
[[nodiscard]] std::optional<std::optional<T>> optional_arg_or_reply(const CommandCall& call,
                                                                    std::string_view key,
                                                                    Reply& reply) {
  return value_or_reply(call.optional_arg<T>(key), reply);
}

}  // namespace lindevaart::bridge

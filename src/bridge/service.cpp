/*
 * Implements Reply's answer-once state and the helpers that look up call arguments. Every copy of
 * a Reply shares one State. Its atomic answered flag lets exactly one send through, and its
 * destructor sends the Unanswered error if no send came.
 */
#include "bridge/service.h"

#include <atomic>

namespace lindevaart::bridge {

struct Reply::State {
  explicit State(std::function<void(CallReply)> deliver) : deliver(std::move(deliver)) {}
  ~State() {
    if (!answered.exchange(true)) deliver_safely(CallReply::error(std::string(Unanswered)));
  }
  void deliver_safely(CallReply reply) noexcept {
    // Exceptions are swallowed because this also runs from the destructor and is noexcept, where a
    // throw would terminate the program.
    try {
      // An empty deliver function drops the answer without effect.
      if (deliver) deliver(std::move(reply));
    } catch (...) {
      // The transport failed (the page is gone); nothing else can be done.
    }
  }

  std::function<void(CallReply)> deliver;
  std::atomic<bool> answered{false};
};

Reply::Reply(std::function<void(CallReply)> deliver)
    : m_state(std::make_shared<State>(std::move(deliver))) {}

void Reply::send(CallReply reply) {
  // The first send through any copy flips the flag; later sends return without delivering.
  if (m_state->answered.exchange(true)) return;
  m_state->deliver_safely(std::move(reply));
}

void Reply::ok(const Json& value) { send(CallReply::ok(value)); }
void Reply::raw(Bytes bytes) { send(CallReply::raw(std::move(bytes))); }
void Reply::error(std::string message) { send(CallReply::error(std::move(message))); }
bool Reply::answered() const { return m_state->answered.load(); }

namespace detail {

Error missing_key(std::string_view command, std::string_view key) {
  return Error{"command " + std::string(command) + " missing required key " + std::string(key)};
}

Error invalid_arg(std::string_view command, std::string_view key, std::string_view message) {
  return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command) +
               "`: " + std::string(message)};
}

const Json* member(const CallBody& body, std::string_view key) {
  const Json* object = std::get_if<Json>(&body);
  // A raw-bytes body or a JSON body that is not an object has no members, so every argument reads
  // as missing.
  if (object == nullptr || !object->is_object()) return nullptr;
  auto it = object->find(key);
  return it == object->end() ? nullptr : &*it;
}

}  // namespace detail
}  // namespace lindevaart::bridge

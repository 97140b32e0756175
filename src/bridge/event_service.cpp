/*
 * Builds the "event" service with listen, unlisten, emit and emit_to commands. Each handler reads
 * its arguments in turn; a helper that fails has already answered the call with its error and
 * returns nothing. The handler then returns at once, so every call gets exactly one reply.
 */
#include "bridge/builtin_services.h"
#include "bridge/command_service.h"
#include "bridge/event_hub.h"
#include "bridge/page_scripts.h"
#include "shell/app.h"

namespace lindevaart::bridge {
namespace {

// The event name argument, checked against the naming rule.
std::optional<std::string> event_name(const CommandCall& call, Reply& reply) {
  auto event = arg_or_reply<std::string>(call, "event", reply);
  if (!event) return std::nullopt;
  // "my-app:ready" passes; "a b" fails on the space.
  if (!is_valid_event_name(*event)) {
    reply.error(std::string(InvalidEventName));
    return std::nullopt;
  }
  return event;
}

std::optional<ListenTarget> target_arg(const CommandCall& call, Reply& reply) {
  auto value = arg_or_reply<Json>(call, "target", reply);
  if (!value) return std::nullopt;
  auto target = parse_listen_target(*value);
  if (!target) {
    reply.error(detail::invalid_arg(call.command, "target", target.error().message).message);
    return std::nullopt;
  }
  return std::move(*target);
}

// On a missing hub this replies with the error and returns null; the caller must return without
// replying again.
std::shared_ptr<EventHub> hub(shell::App& app, Reply& reply) {
  auto events = app.state().get<EventHub>();
  if (!events) reply.error("the bridge is not running");
  return events;
}

// Emits the call's event with its optional payload to `target` (nothing:
// everyone).
void emit(shell::App& app, const CommandCall& call, std::optional<ListenTarget> target,
          Reply& reply) {
  auto event = event_name(call, reply);
  if (!event) return;
  auto payload = optional_arg_or_reply<Json>(call, "payload", reply);
  if (!payload) return;
  auto events = hub(app, reply);
  if (!events) return;
  // An absent or null payload is emitted as a JSON null.
  events->emit(*event, payload->value_or(Json()), target);
  reply.ok(nullptr);
}

}  // namespace

std::unique_ptr<Service> make_event_service() {
  auto service = std::make_unique<CommandService>("event", event_script());

  service->on("listen", [](shell::App& app, const CommandCall& call, Reply& reply) {
    auto event = event_name(call, reply);
    if (!event) return;
    auto target = target_arg(call, reply);
    if (!target) return;
    auto handler = arg_or_reply<std::uint32_t>(call, "handler", reply);
    if (!handler) return;
    auto events = hub(app, reply);
    if (!events) return;
    // Answers the listener id; the page passes it back as "eventId" to unlisten.
    reply.ok(events->listen_page(call.webview_label, *event, *target, *handler));
  });

  service->on("unlisten", [](shell::App& app, const CommandCall& call, Reply& reply) {
    auto event = event_name(call, reply);
    if (!event) return;
    auto id = arg_or_reply<std::uint32_t>(call, "eventId", reply);
    if (!id) return;
    auto events = hub(app, reply);
    if (!events) return;
    events->unlisten_page(call.webview_label, *event, *id);
    reply.ok(nullptr);
  });

  service->on("emit", [](shell::App& app, const CommandCall& call, Reply& reply) {
    // No target: every page listener of the event is reached.
    emit(app, call, std::nullopt, reply);
  });

  service->on("emit_to", [](shell::App& app, const CommandCall& call, Reply& reply) {
    // The target is read before the event name, so a bad target is the error reported even when
    // the name is also bad.
    auto target = target_arg(call, reply);
    if (!target) return;
    emit(app, call, std::move(target), reply);
  });

  return service;
}

}  // namespace lindevaart::bridge

/*
 * Connects webviews to the services. attach records a webview's window label and installs the page
 * scripts and the two "ipc" entry points, whose closures hold the shared State weakly. Both
 * transports decode a page call and pass it to handle, which checks the invoke key, the window
 * label and the capability grants; dispatch then runs the named service's handler as an
 * application task. Replies go back through a Deliver closure: a scheme response for the scheme
 * transport, or an evaluated callback script for the message transport. One mutex guards the
 * window-label map and the parked responders, which are used from several threads.
 */
#include "bridge/bridge.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "bridge/callback_script.h"
#include "bridge/capability_table.h"
#include "bridge/channel.h"
#include "bridge/event_hub.h"
#include "bridge/message_transport.h"
#include "bridge/page_delivery.h"
#include "bridge/page_scripts.h"
#include "bridge/scheme_transport.h"
#include "shell/app.h"

namespace lindevaart::bridge {
namespace {

// Prefix of every command the capability table can grant, since resolve builds each key as
// "plugin:" plus service, "|" and command.
constexpr std::string_view PluginPrefix = "plugin:";

// Registers `value` under its type unless one is there already; answers the
// one in the registry.
template <typename T>
std::shared_ptr<T> shared_state(shell::App& app, std::shared_ptr<T> value) {
  // When put refuses because a value of this type is already registered, the new value is dropped
  // and the registered one is shared, so a second Bridge reuses the first one's delivery, event
  // hub and channel queue.
  if (app.state().put(value)) return value;
  return app.state().get<T>();
}

}  // namespace

// Owned by the Bridge through a shared_ptr; the webview closures keep only weak pointers and lock
// them before each use.
struct Bridge::State {
  // events is built from delivery, so delivery must be initialised first, which the member
  // declaration order guarantees.
  State(shell::App& app, const ServiceRegistry& services,
        std::shared_ptr<const CapabilityTable> capabilities, std::string invoke_key)
      : app(app),
        services(services),
        capabilities(std::move(capabilities)),
        invoke_key(std::move(invoke_key)),
        delivery(shared_state(app, std::make_shared<PageDelivery>(app.platform()))),
        events(shared_state(app, std::make_shared<EventHub>(delivery))),
        channels(shared_state(app, std::make_shared<ChannelQueue>())) {}

  using Deliver = std::function<void(CallReply)>;

  void on_scheme_request(platform::WebView& webview, platform::SchemeRequest request,
                         const std::shared_ptr<platform::SchemeResponder>& responder);
  void on_message(platform::WebView& webview, std::string message);
  // Checks and dispatches a decoded call. False when the invoke key is wrong:
  // the call must then stay unanswered.
  bool handle(PageCall call, const std::string& webview_label, Deliver deliver);
  void dispatch(std::string service, std::string command, PageCall call,
                const std::string& window_label, const std::string& webview_label,
                const std::vector<const CommandGrant*>& grants, Deliver deliver);
  // Answers a copy, not a reference, because another thread may change the map once the lock is
  // released.
  [[nodiscard]] std::optional<std::string> window_of(const std::string& webview_label);

  shell::App& app;
  const ServiceRegistry& services;
  const std::shared_ptr<const CapabilityTable> capabilities;
  const std::string invoke_key;
  const std::shared_ptr<PageDelivery> delivery;
  const std::shared_ptr<EventHub> events;
  const std::shared_ptr<ChannelQueue> channels;

  std::mutex mutex;  // guards the two members below
  std::map<std::string, std::string> window_labels;  // webview label -> window label
  // Requests of calls with a wrong key. They are kept, never answered: a
  // dropped responder would answer on its own and settle the page's promise.
  std::vector<std::shared_ptr<platform::SchemeResponder>> unanswered;
};

std::optional<std::string> Bridge::State::window_of(const std::string& webview_label) {
  std::lock_guard lock(mutex);
  auto it = window_labels.find(webview_label);
  if (it == window_labels.end()) return std::nullopt;
  return it->second;
}

void Bridge::State::on_scheme_request(platform::WebView& webview, platform::SchemeRequest request,
                                      const std::shared_ptr<platform::SchemeResponder>& responder) {
  // The preflight is answered ahead of the POST-only check, with no webview lookup or body
  // decoding.
  if (request.method == "OPTIONS") {
    responder->respond(preflight_response());
    return;
  }
  if (request.method != "POST") {
    responder->respond(method_not_allowed_response());
    return;
  }
  // A webview never passed to attach has no window label and is refused here, before anything
  // about it is remembered.
  if (!window_of(webview.label())) {
    responder->respond(failure_response("failed to acquire webview reference"));
    return;
  }
  delivery->remember(webview);
  auto call = decode_scheme_request(std::move(request));
  if (!call) {
    responder->respond(failure_response(call.error().message));
    return;
  }
  // The closure holds the responder by shared_ptr, so it stays alive until the service task
  // replies.
  const bool answerable = handle(std::move(*call), webview.label(), [responder](CallReply reply) {
    responder->respond(reply_response(std::move(reply)));
  });
  // A false result means nothing was delivered and the deliver closure is dropped; parking the
  // responder stops it from answering on its own, and nothing in this file removes it afterwards.
  if (!answerable) {
    std::lock_guard lock(mutex);
    unanswered.push_back(responder);
  }
}

void Bridge::State::on_message(platform::WebView& webview, std::string message) {
  // With no decoded call there are no callback ids to answer through, so the error reaches the
  // page as a separate script.
  auto call = decode_envelope(message);
  if (!call) {
    webview.evaluate_script(envelope_error_script(call.error().message));
    return;
  }
  // The page's current address is used as the origin that handle classifies, replacing whatever
  // the envelope carried.
  call->origin = webview.current_url();
  delivery->remember(webview);
  // The ids are copied out before the call is moved into handle, because the reply closure needs
  // them afterwards.
  const std::uint32_t callback = call->callback;
  const std::uint32_t error = call->error;
  (void)handle(std::move(*call), webview.label(),
               [delivery = delivery, label = webview.label(), callback, error](CallReply reply) {
                 // The closure keeps the delivery and the webview label, not the webview. With a
                 // wrong key it is never called, and the page's callbacks stay pending.
                 delivery->evaluate(label, reply_script(callback, error, reply));
               });
}

bool Bridge::State::handle(PageCall call, const std::string& webview_label, Deliver deliver) {
  const Origin origin = classify_origin(call.origin);

  // The key is checked before any other answer is given, so a caller without it learns nothing,
  // not even whether its webview is known.
  if (!invoke_key_matches(call.invoke_key, invoke_key)) {
    std::fputs("lindevaart: refused a page call with a wrong invoke key\n", stderr);
    return false;
  }

  const auto window_label = window_of(webview_label);
  if (!window_label) {
    deliver(CallReply::error("failed to acquire webview reference"));
    return true;
  }

  std::vector<const CommandGrant*> grants;
  if (capabilities)
    grants = capabilities->authorize(call.command, *window_label, webview_label, origin);

  // A grant is required for every "plugin:" command and for any remote caller; ChannelFetchCommand
  // is exempt. Grants exist only under "plugin:" keys, so a remote call to a name without the
  // prefix gets the ACL error, while a local one falls through to "not found".
  const bool is_service_command = call.command.starts_with(PluginPrefix);
  if ((is_service_command || origin.kind == Origin::Kind::Remote) &&
      call.command != ChannelFetchCommand && grants.empty()) {
    deliver(CallReply::error("Command " + call.command + " not allowed by ACL"));
    return true;
  }
  if (!is_service_command) {
    // The application has no commands of its own.
    deliver(CallReply::error("Command " + call.command + " not found"));
    return true;
  }

  // Example: "plugin:fs|write_file" gives service "fs" and command "write_file"; "plugin:fs" gives
  // service "fs" and an empty command; text after a second "|" is ignored, so "plugin:a|b|c" gives
  // command "b".
  std::string_view rest = std::string_view(call.command).substr(PluginPrefix.size());
  const auto bar = rest.find('|');
  std::string service(rest.substr(0, bar));
  std::string command;
  if (bar != std::string_view::npos) {
    rest = rest.substr(bar + 1);
    command = std::string(rest.substr(0, rest.find('|')));
  }
  dispatch(std::move(service), std::move(command), std::move(call), *window_label, webview_label,
           grants, std::move(deliver));
  return true;
}

void Bridge::State::dispatch(std::string service, std::string command, PageCall call,
                             const std::string& window_label, const std::string& webview_label,
                             const std::vector<const CommandGrant*>& grants, Deliver deliver) {
  // Heap-held so the task closure copies only the pointer and the handler can take the call by
  // move.
  auto command_call = std::make_shared<CommandCall>();
  command_call->command = std::move(command);
  command_call->body = std::move(call.body);
  command_call->headers = std::move(call.headers);
  command_call->window_label = window_label;
  command_call->webview_label = webview_label;
  if (capabilities) {
    command_call->command_scope = capabilities->command_scope(grants);
    command_call->global_scope = capabilities->global_scope(service);
  }

  // The task lambda captures this Reply by value and is mutable, so the handler receives a
  // non-const reference to the task's own copy.
  Reply reply(std::move(deliver));
  // The handler runs as a task on the runtime; the service list is held
  // while it is entered.
  app.spawn([&app = app, &services = services, service = std::move(service), command_call,
             reply]() mutable {
    // A missing service or command is answered with an error before any handler code runs.
    services.with(service, [&](Service* target) {
      if (target == nullptr) {
        reply.error("plugin " + service + " not found");
        return;
      }
      if (!target->has_command(command_call->command)) {
        reply.error("Command " + command_call->command + " not found");
        return;
      }
      // Exceptions escaping the handler become error replies: the exception's message when it
      // derives from std::exception, and a fixed text otherwise.
      try {
        target->handle(app, std::move(*command_call), reply);
      } catch (const std::exception& e) {
        reply.error(e.what());
      } catch (...) {
        reply.error("command handler failed");
      }
    });
  });
}

Bridge::Bridge(shell::App& app, const ServiceRegistry& services,
               std::shared_ptr<const CapabilityTable> capabilities, std::string invoke_key)
    : m_state(std::make_shared<State>(app, services, std::move(capabilities),
                                      std::move(invoke_key))) {}

Bridge::~Bridge() = default;

void Bridge::attach(platform::WebViewOptions& webview, const std::string& window_label) {
  {
    // The label is recorded before the handlers are installed, so the webview's first call finds
    // its window.
    std::lock_guard lock(m_state->mutex);
    m_state->window_labels[webview.label] = window_label;
  }
  auto scripts = bridge_page_scripts({m_state->invoke_key, window_label, webview.label});
  m_state->services.each([&](const Service& service) {
    if (auto script = service.page_script()) scripts.push_back(std::move(*script));
  });
  for (auto& script : scripts) webview.document_start_scripts.push_back(std::move(script));

  // Weak capture keeps the webview's handlers from keeping the State alive. Once the Bridge is
  // gone, scheme calls get an error response and messages are dropped without a reply.
  std::weak_ptr<State> weak = m_state;
  webview.scheme_handlers.emplace_back(
      "ipc", [weak](platform::WebView& view, platform::SchemeRequest request,
                    std::shared_ptr<platform::SchemeResponder> responder) {
        if (auto state = weak.lock()) {
          state->on_scheme_request(view, std::move(request), responder);
        } else {
          responder->respond(failure_response("failed to acquire webview reference"));
        }
      });
  webview.message_handler_name = "ipc";
  webview.on_message = [weak](platform::WebView& view, std::string message) {
    if (auto state = weak.lock()) state->on_message(view, std::move(message));
  };
}

void Bridge::emit(const std::string& event, const nlohmann::json& payload,
                  std::optional<ListenTarget> target) {
  // The hub may be one registered by an earlier Bridge (see shared_state), so native and page
  // listeners of both bridges share it.
  m_state->events->emit(event, payload, target);
}

std::uint64_t Bridge::listen(const std::string& event,
                             std::function<void(const nlohmann::json&)> handler) {
  return m_state->events->listen_native(event, std::move(handler));
}

}  // namespace lindevaart::bridge

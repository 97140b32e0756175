// Arbitrary message-channel envelopes, and what the bridge does with their
// parts: event names, listen targets and the answer scripts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bridge/callback_script.h"
#include "bridge/event_hub.h"
#include "bridge/listen_target.h"
#include "bridge/message_transport.h"

using namespace lindevaart;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto call = bridge::decode_envelope(text);
  if (!call) {
    (void)bridge::envelope_error_script(call.error().message);
    return 0;
  }
  const auto& body = std::get<bridge::Json>(call->body);
  (void)bridge::reply_script(call->callback, call->error, bridge::CallReply::ok(body));
  (void)bridge::is_valid_event_name(call->command);
  if (body.is_object()) {
    if (auto target = body.find("target"); target != body.end()) {
      if (auto parsed = bridge::parse_listen_target(*target)) {
        (void)bridge::reaches(parsed.value(), parsed.value());
        (void)bridge::listen_script(call->command, call->callback, *parsed, call->error);
      }
    }
    if (auto event = body.find("event"); event != body.end() && event->is_string()) {
      const auto& name = event->get_ref<const std::string&>();
      if (bridge::is_valid_event_name(name))
        (void)bridge::delivery_script(name, bridge::to_json_text(body), {call->callback});
    }
  }
  return 0;
}

/*
 * Decodes the JSON invoke envelope a page sends into a PageCall. Fields are checked in a fixed
 * order: cmd, callback, error, payload, options, then the invoke key. The first problem is
 * returned as an error naming the field. The payload is moved into the call last, after every
 * check has passed.
 */
#include "bridge/message_transport.h"

#include <cstdint>

namespace lindevaart::bridge {
namespace {

std::string missing_field(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}

std::string invalid_type(std::string_view name, std::string_view expected) {
  return "invalid type for field `" + std::string(name) + "`: expected " + std::string(expected);
}

Result<std::uint32_t> id_field(const Json& envelope, std::string_view name) {
  auto it = envelope.find(name);
  if (it == envelope.end()) return fail(missing_field(name));
  // 5 passes; -1 is a signed integer and fails; 4294967296 is over range and fails; 1.0 is not an
  // integer and fails.
  if (!it->is_number_integer()) return fail(invalid_type(name, "an unsigned 32-bit integer"));
  // Negative numbers parse as signed; the rest as unsigned.
  if (it->is_number_unsigned()) {
    const auto value = it->get<std::uint64_t>();
    if (value <= 0xffffffffULL) return static_cast<std::uint32_t>(value);
  }
  return fail(invalid_type(name, "an unsigned 32-bit integer"));
}

Result<void> read_options(const Json& envelope, PageCall& call) {
  auto it = envelope.find("options");
  // Absent or null options mean no headers, which is not an error.
  if (it == envelope.end() || it->is_null()) return {};
  if (!it->is_object()) return fail(invalid_type("options", "an object"));
  // customProtocolIpcBlocked is only type-checked; its value is not kept.
  if (auto blocked = it->find("customProtocolIpcBlocked");
      blocked != it->end() && !blocked->is_boolean() && !blocked->is_null()) {
    return fail(invalid_type("customProtocolIpcBlocked", "a boolean"));
  }
  auto headers = it->find("headers");
  if (headers == it->end() || headers->is_null()) return {};
  if (!headers->is_object()) return fail(invalid_type("headers", "an object"));
  for (const auto& [name, value] : headers->items()) {
    // One non-string header value rejects the whole envelope; headers already added go with the
    // discarded call.
    if (!value.is_string()) return fail(invalid_type("headers", "an object of strings"));
    call.headers.add(name, value.get<std::string>());
  }
  return {};
}

}  // namespace

Result<PageCall> decode_envelope(std::string_view text) {
  auto parsed = parse_page_json(text);
  if (!parsed) return std::unexpected(parsed.error());
  Json& envelope = *parsed;
  if (!envelope.is_object()) return fail("invalid type: expected an invoke message object");

  PageCall call;
  auto cmd = envelope.find("cmd");
  if (cmd == envelope.end()) return fail(missing_field("cmd"));
  if (!cmd->is_string()) return fail(invalid_type("cmd", "a string"));
  call.command = cmd->get<std::string>();

  auto callback = id_field(envelope, "callback");
  if (!callback) return std::unexpected(callback.error());
  call.callback = *callback;
  auto error = id_field(envelope, "error");
  if (!error) return std::unexpected(error.error());
  call.error = *error;

  auto payload = envelope.find("payload");
  // Only presence is required; the payload may be any JSON value, null included.
  if (payload == envelope.end()) return fail(missing_field("payload"));

  if (auto options = read_options(envelope, call); !options) return std::unexpected(options.error());

  // The key is only read here; comparing it with the expected key is left to the caller.
  auto key = envelope.find("__ZELTO_INVOKE_KEY__");
  if (key == envelope.end()) return fail(missing_field("__ZELTO_INVOKE_KEY__"));
  if (!key->is_string()) return fail(invalid_type("__ZELTO_INVOKE_KEY__", "a string"));
  call.invoke_key = key->get<std::string>();

  call.body = std::move(*payload);
  return call;
}

std::string envelope_error_script(std::string_view message) {
  // Encoding the message as a JSON string literal keeps quotes and newlines in it from breaking
  // the script.
  return "console.error(" + to_json_text(Json(std::string(message))) + ")";
}

}  // namespace lindevaart::bridge

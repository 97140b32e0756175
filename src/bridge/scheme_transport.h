#pragma once
// The private "ipc" scheme: decoding a POST into a page call and encoding
// the answers. Every response of the scheme, of any kind, lets a page of any
// origin read it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/call.h"
#include "platform/platform.h"
#include "support/error.h"

namespace lindevaart::bridge {

// Decodes a POST request. The checks run in a fixed order and the first
// failure's message is the error: command (path), "Content-Type",
// "Zelto-Invoke-Key", "Origin", "Zelto-Callback", "Zelto-Error", body.
// The body is moved into the call, not copied.
[[nodiscard]] Result<PageCall> decode_scheme_request(platform::SchemeRequest&& request);

// 200 with "Zelto-Response" "ok" or "error" and the reply as body.
[[nodiscard]] platform::SchemeResponse reply_response(CallReply reply);
// 500, "text/plain", the message as body.
[[nodiscard]] platform::SchemeResponse failure_response(std::string_view message);
// The answer to an OPTIONS preflight: 200, no body, any request header allowed.
[[nodiscard]] platform::SchemeResponse preflight_response();
// 405 for methods other than POST and OPTIONS.
[[nodiscard]] platform::SchemeResponse method_not_allowed_response();

// Whether the header value is visible ASCII (tab, and 0x20 to 0x7E).
[[nodiscard]] bool is_visible_ascii(std::string_view value) noexcept;
// A media type of the form type "/" subtype [";" parameters], both HTTP
// tokens; answers the essence (lower-case "type/subtype"), or nothing.
[[nodiscard]] std::optional<std::string> media_type_essence(std::string_view value);
// An unsigned 32-bit decimal number: digits only, at most 4294967295.
[[nodiscard]] std::optional<std::uint32_t> parse_u32(std::string_view text) noexcept;

}  // namespace lindevaart::bridge

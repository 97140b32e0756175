#pragma once
// Answers delivered into the page by script evaluation: the message-channel
// transport's replies, channel messages and event deliveries.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/call.h"

namespace lindevaart::bridge {

// Values longer than this that are JSON objects or arrays are written as
// `JSON.parse('…')`: the engine parses a JSON string faster than it compiles
// an object literal.
inline constexpr std::size_t JsonParseThreshold = 10240;
// An escaped text this long would pass the engine's string length limit;
// such a value is written as it is.
inline constexpr std::size_t MaxEscapedLength = (std::size_t{1} << 30) - 2;

// `text` as a single-quoted JavaScript string literal. Backslash, quote, line
// terminators (U+2028 and U+2029 included), other control characters and "<"
// (so "</script>" cannot end an enclosing element) are escaped; bytes that are
// not UTF-8 pass unchanged and the engine reads them as U+FFFD.
[[nodiscard]] std::string js_single_quoted(std::string_view text);

// A JSON text as a JavaScript expression: the text itself, or
// `JSON.parse('…')` above the threshold.
[[nodiscard]] std::string json_expression(std::string_view json);

// "window.__ZELTO_INTERNALS__.runCallback(<id>, <value>)", with `value`
// given as a JavaScript expression.
[[nodiscard]] std::string run_callback_script(std::uint32_t id, std::string_view value);

// The script that hands a reply to the call's callback (ok) or error
// callback: JSON replies as their JSON, raw replies as the JSON array of
// their bytes, errors as the JSON of the error value.
[[nodiscard]] std::string reply_script(std::uint32_t callback, std::uint32_t error,
                                       const CallReply& reply);

// The JSON array text of byte values, "[1,2,255]".
[[nodiscard]] std::string byte_array_json(const Bytes& bytes);

}  // namespace lindevaart::bridge

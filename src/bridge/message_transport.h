#pragma once
// The webview's message channel, used once the private scheme has failed on
// a page: the page posts a JSON envelope and gets its answer by script.
#include <string>
#include <string_view>

#include "bridge/call.h"
#include "support/error.h"

namespace lindevaart::bridge {

// Decodes the envelope {cmd, callback, error, payload, options?,
// __ZELTO_INVOKE_KEY__}. The origin is left empty (the caller sets the page
// address); the headers are `options.headers`.
[[nodiscard]] Result<PageCall> decode_envelope(std::string_view text);

// What the page runs for an envelope that did not decode.
[[nodiscard]] std::string envelope_error_script(std::string_view message);

}  // namespace lindevaart::bridge

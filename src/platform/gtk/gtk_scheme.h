#pragma once
// Private URL schemes: a request of the engine in the core's terms, and a
// responder that completes it on the main thread from wherever it is called.
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace lindevaart::platform::gtk {

class GtkPlatform;

// Reads method, headers and body of `request` and makes its responder.
[[nodiscard]] std::pair<SchemeRequest, std::shared_ptr<SchemeResponder>> take_scheme_request(
    GtkPlatform& platform, WebKitURISchemeRequest* request);

// Fails the request as a network error (no response at all). Main thread.
void refuse_scheme_request(WebKitURISchemeRequest* request, const std::string& message);

}  // namespace lindevaart::platform::gtk

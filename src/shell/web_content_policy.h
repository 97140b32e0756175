#pragma once
// The main window's standing answers to the page's own requests to the
// browser environment: navigating, new windows, downloads, file inputs and
// media capture. No handler of the application's own changes them.
#include "platform/platform.h"

namespace lindevaart::shell {

// Every navigation is allowed (the page may leave the web application's
// host; such a page gets no bridge command). New windows are refused, and so
// is every download: a navigation the engine marks as a download is
// cancelled, and a response the view cannot show is not turned into one.
// File inputs get the system's open panel with the page's own multiple and
// folder flags. Camera and microphone are granted without the engine's prompt;
// screen capture is not a camera or microphone request and stays refused.
[[nodiscard]] platform::WebViewPolicy web_content_policy();

}  // namespace lindevaart::shell

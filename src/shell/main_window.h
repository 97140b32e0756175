#pragma once
// The native window and webview made from a configured window entry.
#include "config/shell_config.h"
#include "platform/platform.h"

namespace lindevaart::shell {

// Title, content size, size bounds and flags of the entry; the window system
// places the window. `icon` is the default window icon.
[[nodiscard]] platform::WindowOptions window_options(const config::WindowSettings& settings,
                                                     const platform::Icon& icon);

// The page address, user agent, file-drop flag and data store of the entry,
// with the web content policy; the website data store is the one of the
// application `identifier`. The bridge and the private schemes are added by
// the application when it makes the window.
[[nodiscard]] platform::WebViewOptions webview_options(const config::WindowSettings& settings,
                                                       const std::string& identifier);

}  // namespace lindevaart::shell

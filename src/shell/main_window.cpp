/*
 * Turns one configured window entry into the two option sets the platform needs to make a native
 * window and its webview. The application calls both for each entry and passes them together to
 * window creation.
 */
#include "shell/main_window.h"

#include "shell/web_content_policy.h"

namespace lindevaart::shell {

platform::WindowOptions window_options(const config::WindowSettings& settings,
                                       const platform::Icon& icon) {
  platform::WindowOptions window;
  window.label = settings.label;
  window.title = settings.title;
  window.content_size = {settings.width, settings.height};
  window.min_width = settings.min_width;
  window.min_height = settings.min_height;
  window.max_width = settings.max_width;
  window.max_height = settings.max_height;
  window.resizable = settings.resizable;
  window.maximizable = settings.maximizable;
  window.minimizable = settings.minimizable;
  window.closable = settings.closable;
  window.decorations = settings.decorations;
  window.visible = settings.visible;
  window.focus = settings.focus;
  // A null pixel pointer means no default icon was loaded, so the icon option is left unset rather
  // than given an empty image.
  if (icon.rgba != nullptr) window.icon = icon;
  return window;
}

platform::WebViewOptions webview_options(const config::WindowSettings& settings,
                                         const std::string& identifier) {
  platform::WebViewOptions webview;
  webview.label = settings.label;
  webview.url = settings.url;
  webview.user_agent = settings.user_agent;
  webview.drag_drop_enabled = settings.drag_drop_enabled;
  // The flags are opposites: an incognito entry gets a non-persistent data store, and any other
  // entry gets a persistent one.
  webview.persistent_data_store = !settings.incognito;
  webview.data_store_identifier = identifier;
  webview.policy = web_content_policy();
  return webview;
}

}  // namespace lindevaart::shell

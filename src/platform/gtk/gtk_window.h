#pragma once
// A toplevel GtkWindow holding the application's menu bar above one
// WebKitWebView.
//
// Content size: the content area is the webview's area. The in-window
// GtkMenuBar sits above it and is not part of it: the window is made as tall
// as the content height plus the menu bar, and the size bounds apply to the
// webview (the window's own minimum is the bound plus the menu bar).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/gtk/gobject_ref.h"
#include "platform/platform.h"

namespace lindevaart::platform::gtk {

class GtkPlatform;

class GtkShellWebView final : public WebView {
 public:
  GtkShellWebView(GtkPlatform& platform, WebViewOptions options, WebKitWebContext* context);
  ~GtkShellWebView() override;

  [[nodiscard]] const std::string& label() const override { return m_options.label; }
  [[nodiscard]] std::string current_url() const override;
  void evaluate_script(std::string script) noexcept override;
  void evaluate_scripts_now(std::vector<std::string> scripts) noexcept override;
  void execute_edit_command(EditCommand command) override;

  [[nodiscard]] GtkWidget* widget() const { return GTK_WIDGET(m_view); }
  [[nodiscard]] const WebViewOptions& options() const { return m_options; }
  // The widget is gone (its window was destroyed); later calls do nothing.
  void forget_widget() { m_view = nullptr; }
  // A request of one of the private schemes this webview registered.
  void handle_scheme_request(WebKitURISchemeRequest* request);
  // Starts loading the page address.
  void load();

 private:
  void run_script(const std::string& script);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static void on_uri_changed(GObject*, GParamSpec*, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                      gpointer self);
  static gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                        gpointer self);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer self);

  GtkPlatform& m_platform;
  WebViewOptions m_options;
  WebKitWebView* m_view = nullptr;  // owned by the window's widget tree
  GRef<WebKitUserContentManager> m_content;
  mutable std::mutex m_url_mutex;
  std::string m_url;
};

class GtkShellWindow final : public Window {
 public:
  GtkShellWindow(GtkPlatform& platform, const WindowOptions& options, WebViewOptions webview,
                 WebKitWebContext* context);
  ~GtkShellWindow() override;

  [[nodiscard]] const std::string& label() const override { return m_options.label; }
  [[nodiscard]] WebView& webview() override { return m_webview; }
  [[nodiscard]] bool is_visible() const override;
  [[nodiscard]] bool is_minimized() const override { return m_iconified; }
  [[nodiscard]] Size content_size() const override;
  void focus() override;
  void minimize() override;
  void toggle_maximize() override;
  void toggle_fullscreen() override;
  void close() override;

  [[nodiscard]] GtkWindow* native() const { return m_window; }
  [[nodiscard]] bool is_destroyed() const { return m_window == nullptr; }
  [[nodiscard]] GtkShellWebView& shell_webview() { return m_webview; }
  // Puts the menu bar (again) from the platform's menus.
  void rebuild_menu_bar();
  void set_item_label(const std::string& id, const std::string& label);
  void set_item_enabled(const std::string& id, bool enabled);
  // Shows the window as its options say.
  void show();
  // Destroys the native window.
  void destroy();

 private:
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer self);
  static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);

  GtkPlatform& m_platform;
  WindowOptions m_options;
  GtkWindow* m_window = nullptr;  // the toplevel owns itself until destroyed
  GtkWidget* m_box = nullptr;
  GtkWidget* m_menu_bar = nullptr;
  GtkAccelGroup* m_accelerators = nullptr;
  GtkShellWebView m_webview;
  std::map<std::string, GtkWidget*> m_custom_items;
  bool m_iconified = false, m_maximized = false, m_fullscreen = false;
  bool m_size_released = false;
};

// The backend's webview object of an engine view, or nullptr.
[[nodiscard]] GtkShellWebView* webview_of(WebKitWebView* view);

}  // namespace lindevaart::platform::gtk

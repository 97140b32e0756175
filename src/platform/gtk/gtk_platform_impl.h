#pragma once
// The GTK 3 + WebKitGTK 4.1 backend. One plain gtk_main loop (no
// GtkApplication: there is no D-Bus uniqueness of the toolkit's, the
// application keeps one instance itself).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ref.h"
#include "platform/main_thread_queue.h"
#include "platform/platform.h"

namespace lindevaart::platform::gtk {

class GtkShellWindow;

class GtkPlatform final : public Platform {
 public:
  GtkPlatform();
  ~GtkPlatform() override;
  GtkPlatform(const GtkPlatform&) = delete;
  GtkPlatform& operator=(const GtkPlatform&) = delete;

  // Platform
  Result<void> connect() override;
  int run(EventSink& sink) override;
  void exit(int code) override;
  [[nodiscard]] bool is_main_thread() const override { return m_queue.is_main_thread(); }
  void post(std::function<void()> work) override { m_queue.post(std::move(work)); }
  bool post_and_wait(std::function<void()> work) override {
    return m_queue.post_and_wait(std::move(work));
  }
  Result<Window*> create_window(const WindowOptions& window, WebViewOptions webview) override;
  [[nodiscard]] Window* window(std::string_view label) override;
  [[nodiscard]] std::vector<Window*> windows() override;
  void destroy_all_windows() override;
  Result<void> set_menu_bar(std::vector<Menu> menus) override;
  void set_menu_item_label(std::string_view id, std::string_view label) override;
  void set_menu_item_enabled(std::string_view id, bool enabled) override;
  void show_save_dialog(Window* parent, SaveDialogOptions options,
                        std::function<void(std::optional<std::string>)> done) override;
  Result<void> open_url(std::string_view url, std::optional<std::string_view> program) override;
  Result<void> reveal_items(const std::vector<std::string>& paths) override;
  Result<void> run_privileged_shell(const std::string& command) override;
  void declare_url_schemes(std::vector<std::string> schemes) override;
  void handle_launch_arguments(const std::vector<std::string>& arguments) override;
  [[nodiscard]] std::optional<std::string> standard_directory(
      StandardDirectory kind, std::string_view identifier) const override;

  // ---- for the windows and menus of this backend (main thread)

  // The web context of a webview: one persistent one per data-store
  // identifier, or one ephemeral one. Private schemes are registered on it.
  WebKitWebContext* web_context(const WebViewOptions& webview);
  void window_destroyed(GtkShellWindow& window);
  // A standard item chosen in `window`'s menu bar (or by its shortcut).
  void run_standard_item(StandardItem item, GtkShellWindow& window);
  void custom_item_activated(const std::string& id);
  [[nodiscard]] const std::vector<Menu>& menus() const { return m_menus; }

 private:
  static gboolean drain(gpointer self);
  void deliver_open_urls(std::vector<std::string> urls);
  void register_schemes(WebKitWebContext* context, const WebViewOptions& webview);

  MainThreadQueue m_queue;
  EventSink* m_sink = nullptr;
  std::optional<int> m_exit_code;
  bool m_running = false;
  bool m_connected = false;
  bool m_quiet_destroy = false;  // destroy_all_windows: no destroy events
  std::vector<std::unique_ptr<GtkShellWindow>> m_windows;
  std::vector<std::unique_ptr<GtkShellWindow>> m_closed_windows;
  std::vector<Menu> m_menus;
  struct Context {
    std::string identifier;  // empty for the ephemeral one
    GRef<WebKitWebContext> context;
    std::set<std::string> schemes;
  };
  std::vector<Context> m_contexts;

  mutable std::mutex m_schemes_mutex;
  std::vector<std::string> m_declared_schemes;
};

}  // namespace lindevaart::platform::gtk

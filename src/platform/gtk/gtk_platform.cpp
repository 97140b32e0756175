/*
 * Implements Platform on GTK: connecting to the display, running gtk_main, a cross-thread work
 * queue, windows, menus, WebKit web contexts and forwarding to the OS services. Work posted from
 * any thread goes into m_queue, whose wake callback sets the custom source's ready time to 0; the
 * loop then dispatches the source, which resets the time to -1 and drains the queue on the main
 * thread. run connects first if needed, installs the sink and, once gtk_main returns, closes the
 * queue before reporting the exit code. Windows live in m_windows and move to m_closed_windows
 * once destroyed, while web contexts are shared per data-store identifier.
 */
#include "platform/gtk/gtk_platform.h"

#include <algorithm>

#include "platform/gtk/gtk_dialogs.h"
#include "platform/gtk/gtk_os.h"
#include "platform/gtk/gtk_platform_impl.h"
#include "platform/gtk/gtk_scheme.h"
#include "platform/gtk/gtk_window.h"
#include "platform/launch_arguments.h"
#include "platform/menu_validation.h"

namespace lindevaart::platform::gtk {
namespace {

// The queue's wake-up: a source that fires once its ready time is set.
// g_source_set_ready_time may be called from any thread.
GSource* make_wake_source(GtkPlatform* platform, GSourceFunc drain) {
  // Only dispatch is set, so the source becomes ready through its ready time alone. Resetting it
  // to -1 before running the callback means a post made during the drain sets it to 0 again and is
  // not lost.
  static GSourceFuncs funcs = {
      nullptr, nullptr,
      [](GSource* source, GSourceFunc callback, gpointer data) -> gboolean {
        g_source_set_ready_time(source, -1);
        return callback(data);
      },
      nullptr, nullptr, nullptr};
  // Plain GSource size: no per-source data is stored with it.
  GSource* source = g_source_new(&funcs, sizeof(GSource));
  g_source_set_callback(source, drain, platform, nullptr);
  // -1 keeps the source idle until the first post.
  g_source_set_ready_time(source, -1);
  // Attached to the default main context, the one gtk_main runs.
  g_source_attach(source, nullptr);
  return source;
}

// Returns a reference to a single process-wide slot, whatever the argument, so that the
// constructor can store the source and the queue's wake callback can read it.
GSource*& wake_source_of(const GtkPlatform* platform) {
  // One platform per process; the source outlives it (see ~GtkPlatform).
  static GSource* source = nullptr;
  (void)platform;
  return source;
}

// Requests whose webview has no shell webview are failed at once as a network error.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  GtkShellWebView* view = webview_of(webkit_uri_scheme_request_get_web_view(request));
  if (view == nullptr) {
    refuse_scheme_request(request, "the webview of this request is gone");
    return;
  }
  view->handle_scheme_request(request);
}

// Returning TRUE stops other handlers from choosing a destination.
gboolean refuse_destination(WebKitDownload* download, gchar*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;  // no destination is chosen, nothing is written
}

// The policy comes from the view's options, or from a default WebViewPolicy when the view is
// unknown; a null URI is checked as "". An empty policy or a false answer cancels the download and
// also refuses any destination it asks for afterwards.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  GtkShellWebView* view = webview_of(webkit_download_get_web_view(download));
  const gchar* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  const auto& allow = view ? view->options().policy.allow_download : WebViewPolicy{}.allow_download;
  if (allow && allow(uri ? uri : "")) return;
  g_signal_connect(download, "decide-destination", G_CALLBACK(refuse_destination), nullptr);
  webkit_download_cancel(download);
}

// The toolkit's standard About dialog, not modal (like the system panel it
// stands for); one per window, brought forward when chosen again.
void show_about_panel(GtkWindow* parent) {
  // The open dialog is found through object data on the parent; the destroy handler clears that
  // data, so the next choice makes a new dialog. Any response, including Close, destroys the
  // dialog.
  if (parent == nullptr) return;
  constexpr const char* Key = "lindevaart-about-panel";
  if (auto* open = static_cast<GtkWindow*>(g_object_get_data(G_OBJECT(parent), Key))) {
    gtk_window_present(open);
    return;
  }
  GtkWidget* about = gtk_about_dialog_new();
  gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), g_get_application_name());
  gtk_window_set_transient_for(GTK_WINDOW(about), parent);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(about), TRUE);
  g_object_set_data(G_OBJECT(parent), Key, about);
  g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  g_signal_connect(about, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer owner) {
                     g_object_set_data(G_OBJECT(owner), Key, nullptr);
                   }), parent);
  gtk_window_present(GTK_WINDOW(about));
}

}  // namespace

// The program name becomes the executable's basename, so /usr/bin/foo gives "foo"; if the link
// cannot be read, it is left unchanged.
Result<std::unique_ptr<Platform>> make_platform() {
  // The name the system reports for the application is its executable's
  // ("Lindevaart"); the menu's standard labels and the window class use it.
  GText executable(g_file_read_link("/proc/self/exe", nullptr));
  if (executable) {
    GText name(g_path_get_basename(executable.get()));
    g_set_prgname(name.get());
  }
  return std::unique_ptr<Platform>(std::make_unique<GtkPlatform>());
}

Result<void> GtkPlatform::connect() {
  // Null argc and argv keep GTK from parsing the command line. The error names $DISPLAY, or
  // "(none)" when it is unset or empty.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return fail(std::string("failed to initialize gtk backend: cannot open display ") +
                (display && *display ? display : "(none)"));
  }
  // run and create_window both depend on this flag.
  m_connected = true;
  return {};
}

// The wake callback is built before the source exists, so it checks for null; work posted before
// the constructor's body finishes only runs after a later wake.
GtkPlatform::GtkPlatform()
    : m_queue([this] {
        if (GSource* source = wake_source_of(this)) g_source_set_ready_time(source, 0);
      }) {
  wake_source_of(this) = make_wake_source(this, &GtkPlatform::drain);
}

GtkPlatform::~GtkPlatform() {
  // Closing the queue first stops new work; clearing the sink, together with the quiet flag, keeps
  // the windows' destruction from reaching it; then the window objects are freed.
  m_queue.close();
  m_sink = nullptr;
  destroy_all_windows();
  m_closed_windows.clear();
  m_windows.clear();
  // The source is destroyed but kept allocated: a worker that posted just
  // before the queue closed may still set its ready time.
  if (GSource* source = wake_source_of(this)) g_source_destroy(source);
}

gboolean GtkPlatform::drain(gpointer self) {
  static_cast<GtkPlatform*>(self)->m_queue.run_pending();
  // Keeps the source attached for the next wake.
  return G_SOURCE_CONTINUE;
}

int GtkPlatform::run(EventSink& sink) {
  // Returns 1 without running when a run is already active, the queue is closed (after an earlier
  // run or destruction), or connecting fails.
  if (m_running || m_queue.is_closed() || (!m_connected && !connect())) return 1;
  m_running = true;
  m_sink = &sink;
  // is_main_thread compares against this thread from now on.
  m_queue.set_main_thread(std::this_thread::get_id());
  // The first thing the loop does once it runs.
  m_queue.post_front([this] {
    if (m_sink) m_sink->on_ready();
  });
  gtk_main();
  // A loop ended without exit() reports 0.
  const int code = m_exit_code.value_or(0);
  m_queue.close();
  sink.on_exit(code);
  m_sink = nullptr;
  m_running = false;
  return code;
}

// Posted, so it takes effect on the main thread whoever calls it. It is ignored without a sink or
// once an exit is decided: exit(3) followed by exit(5) ends with 3. The sink may veto it.
void GtkPlatform::exit(int code) {
  post([this, code] {
    if (m_sink == nullptr || m_exit_code) return;
    if (m_sink->on_exit_requested(code)) return;  // prevented
    m_exit_code = code;
    gtk_main_quit();
  });
}

// Without a persistent store the identifier stays empty and an ephemeral context is used. A
// persistent store with no identifier uses the program name, or a fixed fallback name. Webviews
// with the same identifier share one context and so share cookies: "notes" stores data under <user
// data dir>/notes and its cache under <user cache dir>/notes.
WebKitWebContext* GtkPlatform::web_context(const WebViewOptions& webview) {
  std::string identifier;
  if (webview.persistent_data_store) {
    identifier = webview.data_store_identifier;
    if (identifier.empty()) identifier = g_get_prgname() ? g_get_prgname() : "lindevaart";
  }
  for (auto& context : m_contexts)
    if (context.identifier == identifier) return context.context.get();

  Context made;
  made.identifier = identifier;
  if (identifier.empty()) {
    made.context = GRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
  } else {
    // The website data of the application, per user: cookies and storage
    // survive a restart.
    const std::string data = std::string(g_get_user_data_dir()) + "/" + identifier;
    const std::string cache = std::string(g_get_user_cache_dir()) + "/" + identifier;
    auto manager = GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    // WebKitGTK 4.1 keeps cookies in memory unless told where to store them.
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()),
        (data + "/cookies.sqlite").c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    made.context = GRef<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(manager.get()));
  }
  // Connected once per context, when the context is made.
  g_signal_connect(made.context.get(), "download-started", G_CALLBACK(on_download_started), this);
  m_contexts.push_back(std::move(made));
  return m_contexts.back().context.get();
}

// Only contexts made by web_context are handled. Each scheme is registered once per context, so a
// second webview on a shared context skips schemes already there; each scheme routes to
// on_scheme_request, and the handler value itself is not used here.
void GtkPlatform::register_schemes(WebKitWebContext* context, const WebViewOptions& webview) {
  auto it = std::ranges::find_if(m_contexts, [&](const Context& c) { return c.context.get() == context; });
  if (it == m_contexts.end()) return;
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  for (const auto& [scheme, handler] : webview.scheme_handlers) {
    (void)handler;
    if (!it->schemes.insert(scheme).second) continue;
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, this, nullptr);
    // Secure and CORS-enabled, so that an https page may fetch from it.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
}

// Labels are unique, and a webview without a label takes its window's. The window is shown before
// its page loads; m_windows owns the returned pointer.
Result<Window*> GtkPlatform::create_window(const WindowOptions& window, WebViewOptions webview) {
  if (!is_main_thread()) return fail("windows are made on the main thread");
  if (!m_connected) return fail("no connection to the window system");
  if (this->window(window.label)) return fail("a window labelled " + window.label + " exists");
  if (webview.label.empty()) webview.label = window.label;
  WebKitWebContext* context = web_context(webview);
  register_schemes(context, webview);
  m_windows.push_back(std::make_unique<GtkShellWindow>(*this, window, std::move(webview), context));
  GtkShellWindow* made = m_windows.back().get();
  made->show();
  made->shell_webview().load();
  return made;
}

Window* GtkPlatform::window(std::string_view label) {
  for (const auto& w : m_windows)
    if (w->label() == label) return w.get();
  return nullptr;
}

std::vector<Window*> GtkPlatform::windows() {
  std::vector<Window*> list;
  for (const auto& w : m_windows) list.push_back(w.get());
  return list;
}

void GtkPlatform::window_destroyed(GtkShellWindow& window) {
  // An unknown window, or one already reported, is ignored.
  auto it = std::ranges::find_if(m_windows, [&](const auto& w) { return w.get() == &window; });
  if (it == m_windows.end()) return;
  // Kept allocated: late calls on it (a worker's evaluate_script) stay safe.
  m_closed_windows.push_back(std::move(*it));
  m_windows.erase(it);
  if (!m_quiet_destroy && m_sink) m_sink->on_window_destroyed(window.label());
}

void GtkPlatform::destroy_all_windows() {
  // Suppresses on_window_destroyed for every window destroyed here.
  m_quiet_destroy = true;
  std::vector<GtkShellWindow*> list;
  // Iterates a copy of the pointers, since window_destroyed modifies m_windows during the loop.
  for (const auto& w : m_windows) list.push_back(w.get());
  for (GtkShellWindow* w : list) w->destroy();
  m_quiet_destroy = false;
}

// ------------------------------------------------------------------ menus

Result<void> GtkPlatform::set_menu_bar(std::vector<Menu> menus) {
  // An invalid bar leaves the previous menus and every window unchanged.
  if (auto valid = validate_menu_bar(menus); !valid) return valid;
  m_menus = std::move(menus);
  for (const auto& w : m_windows) w->rebuild_menu_bar();
  return {};
}

void GtkPlatform::set_menu_item_label(std::string_view id, std::string_view label) {
  CustomItem* item = find_custom_item(m_menus, id);
  if (item == nullptr) return;
  // The stored label is updated too, so a later rebuild keeps it.
  item->label = label;
  for (const auto& w : m_windows) w->set_item_label(item->id, item->label);
}

void GtkPlatform::set_menu_item_enabled(std::string_view id, bool enabled) {
  CustomItem* item = find_custom_item(m_menus, id);
  if (item == nullptr) return;
  item->enabled = enabled;
  for (const auto& w : m_windows) w->set_item_enabled(item->id, enabled);
}

void GtkPlatform::custom_item_activated(const std::string& id) {
  CustomItem* item = find_custom_item(m_menus, id);
  // Activations of a disabled item, or of any item while no sink is set, are dropped.
  if (item == nullptr || !item->enabled || m_sink == nullptr) return;
  m_sink->on_menu_event(id);
}

void GtkPlatform::run_standard_item(StandardItem item, GtkShellWindow& window) {
  using Edit = WebView::EditCommand;
  switch (item) {
    case StandardItem::About:
      // The toolkit's standard About dialog, with nothing of the
      // application's own beyond what the system reports.
      show_about_panel(window.native());
      break;
    // Hides by minimizing every window, not only this one.
    case StandardItem::Hide:
      for (const auto& w : m_windows) w->minimize();
      break;
    // Goes through exit, so the sink can still veto quitting.
    case StandardItem::Quit: exit(0); break;
    case StandardItem::Undo: window.webview().execute_edit_command(Edit::Undo); break;
    case StandardItem::Redo: window.webview().execute_edit_command(Edit::Redo); break;
    case StandardItem::Cut: window.webview().execute_edit_command(Edit::Cut); break;
    case StandardItem::Copy: window.webview().execute_edit_command(Edit::Copy); break;
    case StandardItem::Paste: window.webview().execute_edit_command(Edit::Paste); break;
    case StandardItem::SelectAll: window.webview().execute_edit_command(Edit::SelectAll); break;
    case StandardItem::Minimize: window.minimize(); break;
    case StandardItem::Maximize: window.toggle_maximize(); break;
    case StandardItem::Fullscreen: window.toggle_fullscreen(); break;
    // As a user's close: the window's own close handling applies.
    case StandardItem::CloseWindow:
      if (window.native()) gtk_window_close(window.native());
      break;
    // Without a meaning on a Linux desktop: present and harmless.
    case StandardItem::Services: case StandardItem::HideOthers: case StandardItem::ShowAll:
    case StandardItem::Separator:
      break;
  }
}

// ------------------------------------------------------------------ dialogs, OS

void GtkPlatform::show_save_dialog(Window* parent, SaveDialogOptions options,
                                   std::function<void(std::optional<std::string>)> done) {
  // A null parent, or one that is not a GtkShellWindow, gives a dialog without a parent window.
  auto* window = dynamic_cast<GtkShellWindow*>(parent);
  show_save_panel(window ? window->native() : nullptr, options, std::move(done));
}

Result<void> GtkPlatform::open_url(std::string_view url, std::optional<std::string_view> program) {
  return open_with_default_handler(url, program);
}

Result<void> GtkPlatform::reveal_items(const std::vector<std::string>& paths) {
  return show_in_file_manager(paths);
}

Result<void> GtkPlatform::run_privileged_shell(const std::string& command) {
  return run_as_administrator(command);
}

void GtkPlatform::declare_url_schemes(std::vector<std::string> schemes) {
  std::vector<std::string> links;
  {
    // The mutex guards m_declared_schemes, which handle_launch_arguments reads; the URLs are
    // delivered after it is released.
    std::lock_guard lock(m_schemes_mutex);
    m_declared_schemes = std::move(schemes);
    // Scans this process's own arguments for links of the newly declared schemes.
    links = scheme_links(own_launch_arguments(), m_declared_schemes);
  }
  if (!links.empty()) deliver_open_urls(std::move(links));
}

void GtkPlatform::handle_launch_arguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> links;
  {
    std::lock_guard lock(m_schemes_mutex);
    links = scheme_links(arguments, m_declared_schemes);
  }
  if (!links.empty()) deliver_open_urls(std::move(links));
}

void GtkPlatform::deliver_open_urls(std::vector<std::string> urls) {
  // Runs on the main thread; the URLs are dropped if no sink is set by then.
  post([this, urls = std::move(urls)]() mutable {
    if (m_sink) m_sink->on_open_urls(std::move(urls));
  });
}

std::optional<std::string> GtkPlatform::standard_directory(StandardDirectory kind,
                                                           std::string_view identifier) const {
  return xdg_directory(kind, identifier);
}

}  // namespace lindevaart::platform::gtk

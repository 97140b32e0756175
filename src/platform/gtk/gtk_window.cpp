/*
 * Wraps one WebKitWebView and its toplevel GtkWindow for the GTK backend, and turns engine and
 * window signals into the callbacks held in WebViewOptions and WindowOptions. GtkShellWebView
 * builds a user content manager, adding the optional message object first and then the
 * document-start scripts, before the view exists. It then connects every engine signal with itself
 * as data, and each call into the core runs inside guarded so that no exception reaches C.
 * GtkShellWindow owns that webview object and packs the menu bar above the view in a vertical box.
 * It follows the window manager's state through window-state events and loosens the content size
 * request once, on the first map. on_destroy nulls the native pointers, so later calls on either
 * object do nothing.
 */
#include "platform/gtk/gtk_window.h"

#include "platform/gtk/gtk_dialogs.h"
#include "platform/gtk/gtk_menu.h"
#include "platform/gtk/gtk_platform_impl.h"
#include "platform/gtk/gtk_scheme.h"
#include "support/log.h"

namespace lindevaart::platform::gtk {
namespace {

constexpr std::string_view LogSource = "platform";
// Key under which the constructor stores the GtkShellWebView pointer as GObject data on the engine
// view; webview_of reads it back.
constexpr const char* WebViewKey = "lindevaart-webview";

// The page object `window.<name>` with its one function `postMessage(text)`,
// forwarding to the engine's message handler of that name. It runs first at
// document start; it keeps its own references to the handler and to
// Reflect.apply, so a page that replaces globals later cannot redirect it.
std::string message_object_script(const std::string& name) {
  // For a name such as app the literal is "app", giving window.webkit.messageHandlers["app"] in
  // the engine and a page property window.app.
  const std::string quoted = "\"" + name + "\"";
  // defineProperty with writable and configurable false stops the page from reassigning or
  // deleting window.<name>, and the frozen object stops it from replacing postMessage.
  return "(function () {\n"
         "  var handler = window.webkit.messageHandlers[" + quoted + "];\n"
         "  var send = handler.postMessage;\n"
         "  var apply = Reflect.apply;\n"
         "  Object.defineProperty(window, " + quoted + ", {\n"
         "    value: Object.freeze({ postMessage: function (text) { apply(send, handler, [text]); } }),\n"
         "    writable: false, enumerable: false, configurable: false\n"
         "  });\n"
         "})();\n";
}

void add_document_start_script(WebKitUserContentManager* manager, const std::string& source) {
  // Injected into the top frame only, at document start, with no allow or block lists.
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  // The manager keeps the script once it is added, so the reference from webkit_user_script_new is
  // released here.
  webkit_user_script_unref(script);
}

// Calls into the core from a signal of the engine: nothing may unwind into C.
template <typename F>
void guarded(const char* what, F&& call) noexcept {
  // noexcept: any exception from call is logged as "<what> failed", with the message when it is a
  // std::exception, and then swallowed.
  try {
    call();
  } catch (const std::exception& e) {
    log::error(LogSource, std::string(what) + " failed: " + e.what());
  } catch (...) {
    log::error(LogSource, std::string(what) + " failed");
  }
}

// Maps the backend-neutral command to WebKit's command name.
const char* editing_command(WebView::EditCommand command) {
  switch (command) {
    case WebView::EditCommand::Undo: return WEBKIT_EDITING_COMMAND_UNDO;
    case WebView::EditCommand::Redo: return WEBKIT_EDITING_COMMAND_REDO;
    case WebView::EditCommand::Cut: return WEBKIT_EDITING_COMMAND_CUT;
    case WebView::EditCommand::Copy: return WEBKIT_EDITING_COMMAND_COPY;
    case WebView::EditCommand::Paste: return WEBKIT_EDITING_COMMAND_PASTE;
    case WebView::EditCommand::SelectAll: return WEBKIT_EDITING_COMMAND_SELECT_ALL;
  }
  // Reached only for a value outside the six enumerators, each of which returns above; Copy is the
  // fallback.
  return WEBKIT_EDITING_COMMAND_COPY;
}

}  // namespace

// ------------------------------------------------------------------ webview

GtkShellWebView::GtkShellWebView(GtkPlatform& platform, WebViewOptions options,
                                 WebKitWebContext* context)
    : m_platform(platform), m_options(std::move(options)), m_url(m_options.url) {
  // The manager has to exist before the view, because it is handed to the view when the view is
  // built.
  m_content = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // With an empty handler name, no message object, signal or handler is set up, and page messages
  // cannot reach on_message.
  if (!m_options.message_handler_name.empty()) {
    // The message object first, so that every later script can rely on it.
    add_document_start_script(m_content.get(), message_object_script(m_options.message_handler_name));
    // The detailed signal name limits on_script_message to messages sent to this handler's name.
    const std::string signal = "script-message-received::" + m_options.message_handler_name;
    g_signal_connect(m_content.get(), signal.c_str(), G_CALLBACK(on_script_message), this);
    webkit_user_content_manager_register_script_message_handler(
        m_content.get(), m_options.message_handler_name.c_str());
  }
  for (const auto& source : m_options.document_start_scripts)
    add_document_start_script(m_content.get(), source);

  // The view shares the web context passed in and takes this instance's content manager.
  m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                        "user-content-manager", m_content.get(), nullptr));
  // Lets webview_of and scheme handling find this object from the engine view.
  g_object_set_data(G_OBJECT(m_view), WebViewKey, this);

  WebKitSettings* settings = webkit_web_view_get_settings(m_view);
  // No web inspector: the page cannot be inspected.
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Media streams are on so that getUserMedia raises permission-request, which
  // on_permission_request decides.
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  if (m_options.user_agent) webkit_settings_set_user_agent(settings, m_options.user_agent->c_str());
  if (m_options.simulated_capture_devices)
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);

  // Every handler gets this as its data, so the destructor can disconnect all of them by that
  // pointer.
  g_signal_connect(m_view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(m_view, "notify::uri", G_CALLBACK(on_uri_changed), this);
  g_signal_connect(m_view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(m_view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(m_view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), this);
  g_signal_connect(m_view, "permission-request", G_CALLBACK(on_permission_request), this);
}

GtkShellWebView::~GtkShellWebView() {
  // Disconnects first so that no engine signal reaches a destroyed object. After forget_widget
  // m_view is null, because the widget is already gone with its window.
  if (m_view) g_signal_handlers_disconnect_by_data(m_view, this);
  if (m_content) g_signal_handlers_disconnect_by_data(m_content.get(), this);
}

void GtkShellWebView::load() {
  // Always loads the configured address, never the current one.
  if (m_view) webkit_web_view_load_uri(m_view, m_options.url.c_str());
}

std::string GtkShellWebView::current_url() const {
  // m_url is written by on_uri_changed under the same mutex; returning a copy lets other threads
  // read it whole.
  std::lock_guard lock(m_url_mutex);
  return m_url;
}

void GtkShellWebView::run_script(const std::string& script) {
  if (m_view == nullptr) return;
  // No cancellable and no callback, so results and script errors are discarded.
  webkit_web_view_evaluate_javascript(m_view, script.c_str(), gssize(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void GtkShellWebView::evaluate_script(std::string script) noexcept {
  try {
    // The window object outlives the platform's loop (closed windows are
    // kept), so `this` is valid whenever the posted work runs.
    m_platform.post([this, script = std::move(script)] { run_script(script); });
  } catch (...) {
    // Dropped, like an evaluation in a page that is gone.
  }
}

// Example with a 1 MiB limit and scripts of 600 KiB, 500 KiB, 2 MiB and 10 bytes. The first is
// wrapped into joined; the second would pass the limit, so the first goes out and the second
// starts anew. The third is at least the limit, so the second goes out and the third runs alone.
// The fourth is wrapped and sent by the last flush.
void GtkShellWebView::evaluate_scripts_now(std::vector<std::string> scripts) noexcept {
  try {
    // Every evaluation is a round trip to the web process and a compilation
    // there: many small scripts go as one, each in a guarded block, cut where
    // a joined text would pass the size below. A lone or large script goes
    // as it is, uncopied.
    if (scripts.size() == 1) {
      // A lone script is not wrapped, so an exception in it is not caught in the page. An empty
      // vector skips the loop, and run_joined sends nothing.
      run_script(scripts.front());
      return;
    }
    constexpr std::size_t JoinedSize = 1 << 20;
    std::string joined;
    auto run_joined = [&] {
      if (!joined.empty()) run_script(joined);
      joined.clear();
    };
    for (const auto& script : scripts) {
      if (script.size() >= JoinedSize) {
        // Pending joined text is flushed before the large script, so scripts still run in the
        // given order.
        run_joined();
        run_script(script);
        continue;
      }
      if (joined.size() + script.size() > JoinedSize) run_joined();
      // The catch has no binding, so one throwing script does not stop the scripts after it in the
      // same text.
      joined += "try{\n";
      joined += script;
      joined += "\n}catch{}\n";
    }
    run_joined();
  } catch (...) {
    // Dropped, like an evaluation in a page that is gone.
  }
}

void GtkShellWebView::execute_edit_command(EditCommand command) {
  if (m_view) webkit_web_view_execute_editing_command(m_view, editing_command(command));
}

// Scheme names match case-insensitively in ASCII; the first entry with that name and a non-empty
// handler takes the request. If none matches, the request is refused with a message naming the
// scheme.
void GtkShellWebView::handle_scheme_request(WebKitURISchemeRequest* request) {
  const std::string scheme = webkit_uri_scheme_request_get_scheme(request);
  for (const auto& [name, handler] : m_options.scheme_handlers) {
    if (g_ascii_strcasecmp(name.c_str(), scheme.c_str()) != 0 || !handler) continue;
    auto [decoded, responder] = take_scheme_request(m_platform, request);
    // The handler gets this webview, the decoded request and the responder; its exceptions are
    // logged here, not passed to the engine.
    guarded("a scheme handler", [&] { handler(*this, std::move(decoded), std::move(responder)); });
    return;
  }
  refuse_scheme_request(request, "no handler for the scheme " + scheme);
}

void GtkShellWebView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* view = static_cast<GtkShellWebView*>(self);
  // Only WEBKIT_LOAD_FINISHED reaches the observer; the other load events are ignored.
  if (event == WEBKIT_LOAD_FINISHED && view->m_options.on_load_finished)
    guarded("a load observer", [&] { view->m_options.on_load_finished(*view); });
}

void GtkShellWebView::on_uri_changed(GObject*, GParamSpec*, gpointer self) {
  auto* view = static_cast<GtkShellWebView*>(self);
  // m_view is null after forget_widget; the URL then keeps its last value.
  if (view->m_view == nullptr) return;
  const gchar* uri = webkit_web_view_get_uri(view->m_view);
  std::lock_guard lock(view->m_url_mutex);
  // A null URI is stored as an empty string.
  view->m_url = uri ? uri : "";
}

// Navigation is allowed unless an allow_navigation callback says no. A new window is allowed only
// when allow_new_window exists and says yes. Returning TRUE tells the engine the decision has been
// made.
gboolean GtkShellWebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                           WebKitPolicyDecisionType type, gpointer self) {
  auto* view = static_cast<GtkShellWebView*>(self);
  const WebViewPolicy& policy = view->m_options.policy;
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      const std::string url = uri ? uri : "";
      bool allowed;
      // With no allow_new_window set, allowed is false and the request is ignored.
      if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        allowed = policy.allow_new_window && policy.allow_new_window(url);
      else
        allowed = !policy.allow_navigation || policy.allow_navigation(url);
      if (allowed)
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      // The engine's own answer to a type it cannot show is a download. Unless
      // downloads are allowed, the response is handed to the view instead,
      // which shows what it does for content it cannot display.
      if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
        const gchar* uri =
            webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
        // A missing callback, or one returning false, leaves the response to
        // webkit_policy_decision_use below.
        if (policy.allow_download && policy.allow_download(uri ? uri : "")) {
          webkit_policy_decision_download(decision);
          return TRUE;
        }
      }
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    default:
      // Other decision types are left to the engine's default handling.
      return FALSE;
  }
}

// Returning null means no view is made, so the engine opens nothing.
GtkWidget* GtkShellWebView::on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  // New windows are the core's to make; the page's own requests for one get
  // none (`window.open` returns null).
  return nullptr;
}

gboolean GtkShellWebView::on_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                              gpointer self) {
  auto* view = static_cast<GtkShellWebView*>(self);
  const auto& answer = view->m_options.policy.file_input;
  // Engine limit: WebKitGTK 4.1 does not tell whether the page's input asks
  // for folders (webkitdirectory), so the panel offers files; drop this note
  // when the request exposes it.
  const FileInputRequest wanted{
      .allow_multiple = webkit_file_chooser_request_get_select_multiple(request) != FALSE,
      .allow_directories = false};
  // Without a file_input callback, or with any answer other than ShowOpenPanel, the request is
  // cancelled.
  if (answer && answer(wanted) == FileInputAnswer::ShowOpenPanel) {
    // The panel's parent is the view's toplevel when that is a GtkWindow, and null otherwise, for
    // example after forget_widget.
    GtkWidget* toplevel = view->m_view ? gtk_widget_get_toplevel(GTK_WIDGET(view->m_view)) : nullptr;
    show_open_panel(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr, request, wanted);
  } else {
    webkit_file_chooser_request_cancel(request);
  }
  // TRUE: the request is answered here or by show_open_panel, not by the engine.
  return TRUE;
}

gboolean GtkShellWebView::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                                gpointer self) {
  // Only user media requests are decided here; FALSE leaves every other kind to the engine.
  if (!WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return FALSE;  // the engine's default
  auto* view = static_cast<GtkShellWebView*>(self);
  const auto& allow = view->m_options.policy.allow_media;
  auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
  std::vector<MediaKind> kinds;
  // A display capture request is judged alone; otherwise camera and microphone may both be asked
  // in one request.
  if (webkit_user_media_permission_is_for_display_device(media)) {
    kinds.push_back(MediaKind::Display);
  } else {
    if (webkit_user_media_permission_is_for_video_device(media)) kinds.push_back(MediaKind::Camera);
    if (webkit_user_media_permission_is_for_audio_device(media))
      kinds.push_back(MediaKind::Microphone);
  }
  // Granted only when a callback exists, at least one kind was found and the callback allows every
  // kind. For camera plus microphone, a no for the microphone denies the whole request. After the
  // first no, && stops calling the callback.
  bool granted = allow && !kinds.empty();
  for (MediaKind kind : kinds) granted = granted && allow(kind);
  if (granted)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

void GtkShellWebView::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                        gpointer self) {
  auto* view = static_cast<GtkShellWebView*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // Only strings cross; anything else the page passes is dropped.
  if (!view->m_options.on_message || !jsc_value_is_string(value)) return;
  GText text(jsc_value_to_string(value));
  guarded("a message handler", [&] { view->m_options.on_message(*view, text.str()); });
}

// ------------------------------------------------------------------ window

GtkShellWindow::GtkShellWindow(GtkPlatform& platform, const WindowOptions& options,
                               WebViewOptions webview, WebKitWebContext* context)
    : m_platform(platform), m_options(options), m_webview(platform, std::move(webview), context) {
  m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(m_window, m_options.title.c_str());
  gtk_window_set_resizable(m_window, m_options.resizable);
  gtk_window_set_decorated(m_window, m_options.decorations);
  gtk_window_set_deletable(m_window, m_options.closable);
  gtk_window_set_focus_on_map(m_window, m_options.focus);
  // The pixbuf reads RGBA in place, 8 bits per channel with alpha and rows of width*4 bytes (a
  // 32×32 icon is 128 bytes per row, 4096 in all). No destroy function is given, so the bytes
  // behind rgba must stay valid while the window uses the icon.
  if (m_options.icon && m_options.icon->rgba) {
    auto pixbuf = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        m_options.icon->rgba, GDK_COLORSPACE_RGB, TRUE, 8, m_options.icon->width,
        m_options.icon->height, m_options.icon->width * 4, nullptr, nullptr));
    gtk_window_set_icon(m_window, pixbuf.get());
  }
  // The same accelerator group is handed to build_menu_bar, so menu shortcuts work in this window;
  // the destructor drops this reference.
  m_accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(m_window, m_accelerators);

  // The view is packed at the end with expand and fill, and the menu bar at the start, so the bar
  // sits above the view and the view takes the extra space.
  m_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(m_window), m_box);
  GtkWidget* view = m_webview.widget();
  // The content area starts at the configured size; once the window is on
  // screen only the lower bounds stay (see on_map).
  gtk_widget_set_size_request(view, m_options.content_size.width, m_options.content_size.height);
  gtk_box_pack_end(GTK_BOX(m_box), view, TRUE, TRUE, 0);
  // Needs m_box and m_accelerators, so it comes after both are made.
  rebuild_menu_bar();

  g_signal_connect(m_window, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(m_window, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(m_window, "map-event", G_CALLBACK(on_map), this);
}

GtkShellWindow::~GtkShellWindow() {
  // destroy runs on_destroy while this object is still whole; the accelerator group is released
  // after.
  destroy();
  if (m_accelerators) g_object_unref(m_accelerators);
}

void GtkShellWindow::show() {
  // The box's children are shown first, so the window appears with its content when it is mapped.
  gtk_widget_show_all(m_box);
  if (m_options.maximized) gtk_window_maximize(m_window);
  if (m_options.fullscreen) gtk_window_fullscreen(m_window);
  // Maximize and fullscreen are requested even for a window that stays hidden, so they take effect
  // when it is later shown.
  if (!m_options.visible) return;
  // Present raises and focuses the window; a plain show only maps it.
  if (m_options.focus)
    gtk_window_present(m_window);
  else
    gtk_widget_show(GTK_WIDGET(m_window));
  gtk_widget_grab_focus(m_webview.widget());
}

void GtkShellWindow::destroy() {
  // After the first destroy m_window is null, so repeated calls, including the one from the
  // destructor, do nothing.
  if (m_window == nullptr) return;
  gtk_widget_destroy(GTK_WIDGET(m_window));  // on_destroy clears m_window
}

bool GtkShellWindow::is_visible() const {
  return m_window != nullptr && gtk_widget_get_visible(GTK_WIDGET(m_window));
}

Size GtkShellWindow::content_size() const {
  // A destroyed window reports a zero size.
  if (m_window == nullptr) return {};
  GtkWidget* view = m_webview.widget();
  // Before the view is realized, it has no allocation yet, so the configured size is reported.
  if (view == nullptr || !gtk_widget_get_realized(view)) return m_options.content_size;
  // The view's allocation leaves out the menu bar.
  return {gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view)};
}

void GtkShellWindow::focus() {
  // m_iconified comes from on_state, so a minimised window is not raised by focus.
  if (!is_visible() || m_iconified) return;
  gtk_window_present(m_window);
}

void GtkShellWindow::minimize() {
  if (m_window) gtk_window_iconify(m_window);
}

void GtkShellWindow::toggle_maximize() {
  if (m_window == nullptr) return;
  // m_maximized is the state last reported by the window manager, so the toggle follows the actual
  // state, not earlier calls.
  if (m_maximized)
    gtk_window_unmaximize(m_window);
  else
    gtk_window_maximize(m_window);
}

void GtkShellWindow::toggle_fullscreen() {
  if (m_window == nullptr) return;
  if (m_fullscreen)
    gtk_window_unfullscreen(m_window);
  else
    gtk_window_fullscreen(m_window);
}

void GtkShellWindow::close() { destroy(); }

void GtkShellWindow::rebuild_menu_bar() {
  if (m_window == nullptr) return;
  // Destroying the old bar destroys its item widgets, so the map of them is cleared before
  // anything can look up a stale pointer.
  if (m_menu_bar) gtk_widget_destroy(m_menu_bar);
  m_custom_items.clear();
  // The activation callbacks capture this; the menu widgets cannot outlive this window, because
  // destruction takes them with it.
  MenuBarWidgets made = build_menu_bar(
      m_platform.menus(), m_accelerators,
      [this](StandardItem item) { m_platform.run_standard_item(item, *this); },
      [this](const std::string& id) { m_platform.custom_item_activated(id); });
  m_menu_bar = made.bar;
  m_custom_items = std::move(made.custom_items);
  // Packed at the start of the box, so a rebuilt bar still sits above the view.
  gtk_box_pack_start(GTK_BOX(m_box), m_menu_bar, FALSE, FALSE, 0);
  // When the box is not shown yet, show() shows the bar with the rest.
  if (gtk_widget_get_visible(m_box)) gtk_widget_show_all(m_menu_bar);
}

void GtkShellWindow::set_item_label(const std::string& id, const std::string& label) {
  // Ids without a widget here, such as unknown ids, are ignored.
  if (auto it = m_custom_items.find(id); it != m_custom_items.end())
    gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), label.c_str());
}

void GtkShellWindow::set_item_enabled(const std::string& id, bool enabled) {
  if (auto it = m_custom_items.find(id); it != m_custom_items.end())
    gtk_widget_set_sensitive(it->second, enabled);
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  // GTK destroys the children with the window, so the menu bar, its item widgets and the view go
  // too. Every pointer to them is cleared, so later calls become no-ops.
  window->m_window = nullptr;
  window->m_menu_bar = nullptr;
  window->m_custom_items.clear();
  window->m_webview.forget_widget();
  // The platform is told last, after this object no longer refers to any widget.
  window->m_platform.window_destroyed(*window);
}

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  // TRUE stops the close, so a window that is not closable ignores a close request from the window
  // manager. close() goes through destroy(), which does not come here.
  return window->m_options.closable ? FALSE : TRUE;  // FALSE: the window is destroyed
}

gboolean GtkShellWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  const auto state = event->new_window_state;
  // Each event recomputes all three flags from the full new state.
  window->m_iconified = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  window->m_maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  window->m_fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  // FALSE lets other handlers see the event.
  return FALSE;
}

gboolean GtkShellWindow::on_map(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  // m_size_released makes the body run once, on the first map.
  if (window->m_size_released || window->m_window == nullptr) return FALSE;
  window->m_size_released = true;
  // The window now has its first size; from here on the user may resize the
  // content area down to its lower bounds (the window keeps its size).
  const WindowOptions& o = window->m_options;
  // -1 leaves a side unconstrained. For example, min_width 400 with no min_height gives a request
  // of 400×-1.
  gtk_widget_set_size_request(window->m_webview.widget(), o.min_width.value_or(-1),
                              o.min_height.value_or(-1));
  if (o.max_width || o.max_height) {
    // The hint limits the whole window, so the bar's height is added to the height bound;
    // max_height 600 with a 28-pixel bar gives 628. The width needs no change, because the bar
    // sits above the view. G_MAXSHORT stands for no bound on an unset side.
    const int bar = window->m_menu_bar ? gtk_widget_get_allocated_height(window->m_menu_bar) : 0;
    GdkGeometry hints{};
    hints.max_width = o.max_width.value_or(G_MAXSHORT);
    hints.max_height = o.max_height ? *o.max_height + bar : G_MAXSHORT;
    gtk_window_set_geometry_hints(window->m_window, nullptr, &hints, GDK_HINT_MAX_SIZE);
  }
  if (!o.maximizable || !o.minimizable) {
    // GDK_FUNC_ALL with other bits set means "all but these".
    int functions = GDK_FUNC_ALL;
    // With only maximizable false, the value is GDK_FUNC_ALL|GDK_FUNC_MAXIMIZE, meaning every
    // function except maximize.
    if (!o.maximizable) functions |= GDK_FUNC_MAXIMIZE;
    if (!o.minimizable) functions |= GDK_FUNC_MINIMIZE;
    gdk_window_set_functions(gtk_widget_get_window(GTK_WIDGET(window->m_window)),
                             GdkWMFunction(functions));
  }
  return FALSE;
}

// ------------------------------------------------------------------ lookup

GtkShellWebView* webview_of(WebKitWebView* view) {
  // Null for a null view or for an engine view that has no pointer stored under WebViewKey.
  return view ? static_cast<GtkShellWebView*>(g_object_get_data(G_OBJECT(view), WebViewKey))
              : nullptr;
}

}  // namespace lindevaart::platform::gtk

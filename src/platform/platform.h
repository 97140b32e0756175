#pragma once
// The layer between the application core and the window shell / operating
// system. The core talks only to these interfaces; each backend (GTK +
// WebKitGTK on Linux, an in-process headless one for tests, AppKit + WKWebView
// later) implements them. No toolkit type appears here.
//
// Threading: unless a member says otherwise it must be called on the main
// (event-loop) thread. `Platform::post`, `Platform::post_and_wait`,
// `WebView::evaluate_script` and `SchemeResponder::respond` are safe from any
// thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "support/error.h"

namespace lindevaart::platform {

using Bytes = std::vector<std::uint8_t>;

// HTTP-style header list: keeps order, compares names without regard to case.
class Headers {
 public:
  Headers() = default;
  Headers(std::initializer_list<std::pair<std::string, std::string>> entries);

  [[nodiscard]] const std::string* find(std::string_view name) const;
  // Replaces every header of that name by one with the given value.
  void set(std::string name, std::string value);
  void add(std::string name, std::string value);
  [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& entries() const {
    return m_entries;
  }

 private:
  std::vector<std::pair<std::string, std::string>> m_entries;
};

// ---------------------------------------------------------------- webviews

struct SchemeRequest {
  std::string url;
  std::string method;  // upper case, "GET" when the engine does not say
  Headers headers;
  Bytes body;
};

struct SchemeResponse {
  int status = 200;
  Headers headers;
  Bytes body;
};

// Completes one private-scheme request. `respond` must be called exactly once;
// it may be called from any thread (the backend completes the request on the
// main thread). A responder dropped without a response answers status 500.
class SchemeResponder {
 public:
  virtual ~SchemeResponder() = default;
  virtual void respond(SchemeResponse response) noexcept = 0;
};

class WebView;

// Called on the main thread for every request of a registered scheme.
using SchemeHandler =
    std::function<void(WebView& webview, SchemeRequest request,
                       std::shared_ptr<SchemeResponder> responder)>;

// Called on the main thread with the string the page passed to
// `window.<name>.postMessage`.
using MessageHandler = std::function<void(WebView& webview, std::string message)>;

enum class MediaKind { Camera, Microphone, Display };

struct FileInputRequest {
  bool allow_multiple = false;
  bool allow_directories = false;
};

enum class FileInputAnswer {
  ShowOpenPanel,  // the system's open panel; the page gets what the user picks
  Cancel,         // the page gets no selection
};

// What the core decides for the page's own requests to the browser
// environment. Every member is called on the main thread; an empty function
// means "refuse" (navigation: allow).
struct WebViewPolicy {
  std::function<bool(const std::string& url)> allow_navigation;
  std::function<bool(const std::string& url)> allow_new_window;
  std::function<bool(const std::string& url)> allow_download;
  std::function<FileInputAnswer(const FileInputRequest&)> file_input;
  std::function<bool(MediaKind)> allow_media;
};

struct WebViewOptions {
  std::string label;
  std::string url;
  // Run at document start of every page load, in this order, before any
  // script of the page.
  std::vector<std::string> document_start_scripts;
  // Private URL schemes ("ipc", "zelto") and their handlers.
  std::vector<std::pair<std::string, SchemeHandler>> scheme_handlers;
  // The page reaches it as `window.<message_handler_name>.postMessage(text)`.
  std::string message_handler_name;
  MessageHandler on_message;
  bool drag_drop_enabled = false;
  bool persistent_data_store = true;
  // Names the per-user folders of the persistent website data store (the
  // application's identifier, "nl.lindevaart.app").
  std::string data_store_identifier;
  std::optional<std::string> user_agent;
  // The engine's simulated camera and microphone in place of real devices
  // (tests of media requests on machines without any).
  bool simulated_capture_devices = false;
  WebViewPolicy policy;
  // Observers, main thread. Optional.
  std::function<void(WebView&)> on_load_finished;
};

// A webview object stays valid until the platform is destroyed, also after
// its window has closed (it then ignores scripts), so other threads may keep
// a pointer to it.
class WebView {
 public:
  virtual ~WebView() = default;
  [[nodiscard]] virtual const std::string& label() const = 0;
  [[nodiscard]] virtual std::string current_url() const = 0;
  // Runs a script in the page. Safe from any thread; queued to the main
  // thread. A failure (page gone, script error) is ignored.
  virtual void evaluate_script(std::string script) noexcept = 0;
  // Main thread: runs `scripts` in the page at once, in order, in as few
  // engine evaluations as it can (a burst of small scripts costs the page far
  // less that way). Scripts that share an evaluation run as blocks of their
  // own: one that fails does not stop the next, and its top-level `let`,
  // `const` and `class` stay inside it. Scripts queued by `evaluate_script`
  // and not yet run come after these. A failure is ignored.
  virtual void evaluate_scripts_now(std::vector<std::string> scripts) noexcept = 0;
  // Editing commands sent to the page's focused control.
  enum class EditCommand { Undo, Redo, Cut, Copy, Paste, SelectAll };
  virtual void execute_edit_command(EditCommand command) = 0;
};

// ---------------------------------------------------------------- windows

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Icon {
  int width = 0;
  int height = 0;
  const std::uint8_t* rgba = nullptr;  // width * height * 4 bytes, static storage
};

struct WindowOptions {
  std::string label;
  std::string title;
  Size content_size;
  std::optional<int> min_width, min_height, max_width, max_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool maximized = false;
  bool fullscreen = false;
  std::optional<Icon> icon;
};

class Window {
 public:
  virtual ~Window() = default;
  [[nodiscard]] virtual const std::string& label() const = 0;
  [[nodiscard]] virtual WebView& webview() = 0;
  [[nodiscard]] virtual bool is_visible() const = 0;
  [[nodiscard]] virtual bool is_minimized() const = 0;
  [[nodiscard]] virtual Size content_size() const = 0;
  // Brings the window to the front and activates the application; does
  // nothing for a hidden or minimised window.
  virtual void focus() = 0;
  virtual void minimize() = 0;
  virtual void toggle_maximize() = 0;
  virtual void toggle_fullscreen() = 0;
  // Destroys the window (the core sees `EventSink::on_window_destroyed`).
  virtual void close() = 0;
};

// ---------------------------------------------------------------- menus

enum class StandardItem {
  About, Services, Hide, HideOthers, ShowAll, Quit,
  Undo, Redo, Cut, Copy, Paste, SelectAll,
  Minimize, Maximize, Fullscreen, CloseWindow,
  Separator,
};

// An item of the application's own; its clicks reach `EventSink::on_menu_event`.
struct CustomItem {
  std::string id;
  std::string label;
  bool enabled = true;
};

using MenuItem = std::variant<StandardItem, CustomItem>;

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
};

// ---------------------------------------------------------------- dialogs

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct SaveDialogOptions {
  std::optional<std::string> title;
  std::vector<FileFilter> filters;
  std::optional<std::string> directory;  // start folder
  std::optional<std::string> file_name;  // proposed name
  bool can_create_directories = true;
};

// ---------------------------------------------------------------- OS services

enum class StandardDirectory {
  Audio, Cache, Config, Data, LocalData, Document, Download, Picture, Public,
  Video, Resource, Temp, AppConfig, AppData, AppLocalData, AppCache, AppLog,
  Desktop, Executable, Font, Home, Runtime, Template,
};

// The page's base-directory numbers, 1 to 23, name the directories in the
// order above; nothing for other numbers.
inline std::optional<StandardDirectory> standard_directory_from_number(std::int64_t number) {
  if (number < 1 || number > static_cast<std::int64_t>(StandardDirectory::Template) + 1)
    return std::nullopt;
  return static_cast<StandardDirectory>(number - 1);
}

// ---------------------------------------------------------------- the loop

// The core's side of the event loop. Called on the main thread.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void on_ready() = 0;
  virtual void on_open_urls(std::vector<std::string> urls) = 0;
  virtual void on_menu_event(const std::string& id) = 0;
  virtual void on_window_destroyed(const std::string& label) = 0;
  // The loop is about to end with `code`; return true to keep running.
  virtual bool on_exit_requested(int code) = 0;
  virtual void on_exit(int code) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Connects to the window system (the display). Called once on the main
  // thread after the application is built and before `run`: a second
  // instance hands over before it, so it never touches the display. Menus
  // may be set before it; windows are made after it.
  virtual Result<void> connect() { return {}; }
  // Runs the event loop on the calling (main) thread until `exit` is called
  // and not prevented; returns the exit status.
  virtual int run(EventSink& sink) = 0;
  // Asks the loop to end with `code` (the sink may prevent it).
  virtual void exit(int code) = 0;
  [[nodiscard]] virtual bool is_main_thread() const = 0;
  // Queues work for the main thread. Safe from any thread; work posted after
  // the loop has ended is dropped.
  virtual void post(std::function<void()> work) = 0;
  // Runs `work` on the main thread and returns once it has run (at once when
  // already on the main thread). False when the loop no longer takes work.
  virtual bool post_and_wait(std::function<void()> work) = 0;

  virtual Result<Window*> create_window(const WindowOptions& window,
                                        WebViewOptions webview) = 0;
  [[nodiscard]] virtual Window* window(std::string_view label) = 0;
  [[nodiscard]] virtual std::vector<Window*> windows() = 0;
  // Releases windows and webviews without delivering exit events (used
  // before a relaunch).
  virtual void destroy_all_windows() = 0;

  // Replaces the application menu bar.
  virtual Result<void> set_menu_bar(std::vector<Menu> menus) = 0;
  virtual void set_menu_item_label(std::string_view id, std::string_view label) = 0;
  virtual void set_menu_item_enabled(std::string_view id, bool enabled) = 0;

  // The system's save panel, attached to `parent`. `done` runs on the main
  // thread with the chosen path, or nothing on cancel.
  virtual void show_save_dialog(Window* parent, SaveDialogOptions options,
                                std::function<void(std::optional<std::string>)> done) = 0;

  // Hands a URL to the system's default handler (or to `program`), detached.
  // Safe from any thread.
  virtual Result<void> open_url(std::string_view url,
                                std::optional<std::string_view> program) = 0;
  // Shows the folders holding `paths` with the items selected. Any thread.
  virtual Result<void> reveal_items(const std::vector<std::string>& paths) = 0;
  // Runs `command` through /bin/sh with administrator rights after asking the
  // user (AppleScript "with administrator privileges" on macOS, pkexec on
  // Linux). Main thread; blocks until done. An error for a refusal, a
  // cancelled prompt or a failed command.
  virtual Result<void> run_privileged_shell(const std::string& command) = 0;
  // URL schemes the application owns ("lindevaart"). Where the desktop
  // delivers scheme links as command-line arguments (Linux), the backend
  // turns such arguments of this process's launch into open-URL events;
  // on macOS the bundle declares them and this does nothing.
  virtual void declare_url_schemes(std::vector<std::string> schemes) = 0;
  // The arguments of a later launch that handed over to this instance: the
  // scheme links among them become open-URL events (any thread).
  virtual void handle_launch_arguments(const std::vector<std::string>& arguments) = 0;

  // Standard and per-application directories; nothing when the system has
  // none of that kind. `identifier` names the per-application folders.
  [[nodiscard]] virtual std::optional<std::string> standard_directory(
      StandardDirectory kind, std::string_view identifier) const = 0;
};

}  // namespace lindevaart::platform

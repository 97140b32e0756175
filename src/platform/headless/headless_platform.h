#pragma once
// An in-process backend without a toolkit or a display, for fast tests of the
// core. Windows and webviews are plain objects; "the page" is the test, which
// drives them through the hooks below.
//
// The main thread. The thread that made the platform is its main thread until
// `run` is called; from then on the thread inside `run` is. Work posted with
// `post` (and everything the interface says runs on the main thread) is carried
// out by `run`, or, while no loop runs, by `pump` / `pump_until` on the main
// thread. Every hook that waits (`request`, `wait_for_script`, ...) pumps by
// itself when it is called on the main thread, so a test that never calls `run`
// still sees queued work happen.
//
// Test hooks are safe from any thread unless they say otherwise.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/main_thread_queue.h"
#include "platform/platform.h"

namespace lindevaart::platform::headless {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class HeadlessPlatform;

class HeadlessWebView final : public WebView {
 public:
  HeadlessWebView(HeadlessPlatform& platform, WebViewOptions options);

  // WebView
  [[nodiscard]] const std::string& label() const override { return m_options.label; }
  [[nodiscard]] std::string current_url() const override;
  void evaluate_script(std::string script) noexcept override;
  void evaluate_scripts_now(std::vector<std::string> scripts) noexcept override;
  void execute_edit_command(EditCommand command) override;

  // ---- test hooks

  // Everything the core asked for when it made this webview.
  [[nodiscard]] const WebViewOptions& options() const { return m_options; }
  // The document-start scripts in injection order (the core's list; the real
  // backends put their own `window.ipc` object script before them).
  [[nodiscard]] const std::vector<std::string>& document_start_scripts() const {
    return m_options.document_start_scripts;
  }

  // A request of one of the webview's private schemes, as the page's engine
  // would make it. The handler runs on the main thread (at once when called
  // there, else posted). The future is fulfilled on the thread that answers
  // (no pumping needed to read it); status 0 means no handler is registered
  // for the URL's scheme (the engine's network error).
  [[nodiscard]] std::future<SchemeResponse> send_scheme_request(SchemeRequest request);
  // Same, but `on_response` runs on the main thread once the responder answers.
  void send_scheme_request(SchemeRequest request,
                           std::function<void(SchemeResponse)> on_response);
  // Sends and waits for the answer (pumping when on the main thread);
  // nothing when no answer came before the deadline.
  [[nodiscard]] std::optional<SchemeResponse> request(SchemeRequest request,
                                                      Clock::duration timeout = 10s);

  // The page calls `window.<handler>.postMessage(message)`. The handler runs
  // on the main thread (at once when called there, else posted).
  void post_message(std::string message);

  // Scripts evaluated in the page so far, in order. Recorded when
  // `evaluate_script` is called, from whatever thread called it.
  [[nodiscard]] std::vector<std::string> evaluated_scripts() const;
  // Waits until some evaluated script satisfies `match` and returns it.
  // Scripts seen by an earlier wait are not skipped: each call looks at all.
  [[nodiscard]] std::optional<std::string> wait_for_script(
      const std::function<bool(const std::string&)>& match, Clock::duration timeout = 10s);
  void clear_evaluated_scripts();
  // How many scripts each `evaluate_scripts_now` call brought, in order.
  [[nodiscard]] std::vector<std::size_t> script_batches() const;

  [[nodiscard]] std::vector<EditCommand> edit_commands() const;

  // The page's own requests, answered by the policy the core gave. Main
  // thread. `navigate` loads the address when allowed (and reports a finished
  // load); the others say what the policy decided.
  bool navigate(const std::string& url);
  [[nodiscard]] bool request_new_window(const std::string& url) const;
  [[nodiscard]] bool request_download(const std::string& url) const;
  [[nodiscard]] FileInputAnswer request_file_input(const FileInputRequest& request) const;
  [[nodiscard]] bool request_media(MediaKind kind) const;

 private:
  HeadlessPlatform& m_platform;
  WebViewOptions m_options;
  mutable std::mutex m_mutex;
  std::condition_variable m_scripts_changed;
  std::string m_url;
  std::vector<std::string> m_scripts;
  std::vector<std::size_t> m_batches;
  std::vector<EditCommand> m_edit_commands;
};

class HeadlessWindow final : public Window {
 public:
  HeadlessWindow(HeadlessPlatform& platform, WindowOptions options, WebViewOptions webview);

  // Window
  [[nodiscard]] const std::string& label() const override { return m_options.label; }
  [[nodiscard]] WebView& webview() override { return m_webview; }
  [[nodiscard]] bool is_visible() const override { return m_visible; }
  [[nodiscard]] bool is_minimized() const override { return m_minimized; }
  [[nodiscard]] Size content_size() const override { return m_size; }
  void focus() override;
  void minimize() override { m_minimized = true; }
  void toggle_maximize() override { m_maximized = !m_maximized; }
  void toggle_fullscreen() override { m_fullscreen = !m_fullscreen; }
  void close() override;

  // ---- test hooks (main thread)
  [[nodiscard]] HeadlessWebView& headless_webview() { return m_webview; }
  [[nodiscard]] const WindowOptions& options() const { return m_options; }
  [[nodiscard]] int focus_count() const { return m_focus_count; }
  [[nodiscard]] bool is_maximized() const { return m_maximized; }
  [[nodiscard]] bool is_fullscreen() const { return m_fullscreen; }
  void restore() { m_minimized = false; }
  void set_visible(bool visible) { m_visible = visible; }
  // The user drags the window edge; the size bounds apply.
  void resize(Size wanted);

 private:
  HeadlessPlatform& m_platform;
  WindowOptions m_options;
  HeadlessWebView m_webview;
  Size m_size;
  bool m_visible, m_minimized = false, m_maximized, m_fullscreen;
  int m_focus_count = 0;
};

struct OpenUrlRecord {
  std::string url;
  std::optional<std::string> program;
  friend bool operator==(const OpenUrlRecord&, const OpenUrlRecord&) = default;
};

struct SaveDialogRecord {
  std::string parent_label;  // empty without a parent
  SaveDialogOptions options;
};

class HeadlessPlatform final : public Platform {
 public:
  // `home` is the root of the standard directories (see standard_directory).
  explicit HeadlessPlatform(std::string home = "/tmp/lindevaart-headless-home");
  ~HeadlessPlatform() override;
  HeadlessPlatform(const HeadlessPlatform&) = delete;
  HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

  // Platform
  Result<void> connect() override;
  int run(EventSink& sink) override;
  void exit(int code) override;
  [[nodiscard]] bool is_main_thread() const override;
  void post(std::function<void()> work) override;
  bool post_and_wait(std::function<void()> work) override;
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

  // ---- the loop (main thread)

  // Runs the queued work; returns how many items ran.
  std::size_t pump();
  // Runs queued work until `done` holds; false when the deadline passed first.
  bool pump_until(const std::function<bool()>& done, Clock::duration timeout = 10s);
  // Whether `run` has returned (work is no longer taken).
  [[nodiscard]] bool has_ended() const;

  // ---- windows (main thread)
  [[nodiscard]] HeadlessWindow* headless_window(std::string_view label);
  [[nodiscard]] HeadlessWebView* webview(std::string_view label);

  // ---- run events, as the operating system would deliver them (any thread)
  void deliver_open_urls(std::vector<std::string> urls);
  // The arguments this process was launched with (argv without argv[0]);
  // set before `declare_url_schemes`.
  void set_launch_arguments(std::vector<std::string> arguments);

  // ---- menus (any thread)
  [[nodiscard]] std::vector<Menu> menu_bar() const;
  [[nodiscard]] std::optional<CustomItem> menu_item(std::string_view id) const;
  // A click on the custom item: reaches the sink on the main thread when the
  // item exists and is enabled; a disabled item ignores clicks.
  void click_menu_item(std::string_view id);
  // A click on a standard item (the first of that kind): its system action.
  void click_standard_item(StandardItem item);

  // ---- dialogs and OS services (any thread)
  // What the next save dialogs answer (nothing = cancel). Default: cancel.
  void set_save_dialog_answer(std::optional<std::string> path);
  [[nodiscard]] std::vector<SaveDialogRecord> save_dialogs() const;
  [[nodiscard]] std::vector<OpenUrlRecord> opened_urls() const;
  [[nodiscard]] std::vector<std::vector<std::string>> revealed_items() const;
  [[nodiscard]] std::vector<std::string> privileged_commands() const;
  // What open_url / reveal_items / run_privileged_shell answer next
  // (default: success).
  void set_open_url_result(Result<void> result);
  void set_reveal_result(Result<void> result);
  void set_privileged_shell_result(Result<void> result);
  void set_standard_directory(StandardDirectory kind, std::optional<std::string> path);
  [[nodiscard]] std::vector<std::string> declared_url_schemes() const;

  // What `connect` answers (default: success), and whether it was called.
  void set_connect_result(Result<void> result);
  [[nodiscard]] bool is_connected() const;

  // Waits (pumping when on the main thread) until `done` holds.
  bool wait_until(const std::function<bool()>& done, Clock::duration timeout = 10s);

 private:
  friend class HeadlessWindow;
  friend class HeadlessWebView;

  void window_closed(HeadlessWindow& window);
  [[nodiscard]] EventSink* current_sink() const;
  void run_menu_action(StandardItem item);

  const std::string m_home;
  MainThreadQueue m_queue;
  mutable std::mutex m_mutex;  // guards everything below this line
  EventSink* m_sink = nullptr;
  bool m_running = false;
  std::optional<int> m_exit_code;
  std::vector<std::unique_ptr<HeadlessWindow>> m_windows;
  // Closed windows stay allocated until the platform goes, so that a late
  // call on one (evaluate_script from a worker) finds a live object.
  std::vector<std::unique_ptr<HeadlessWindow>> m_closed_windows;
  std::vector<Menu> m_menus;
  std::optional<std::string> m_save_answer;
  std::vector<SaveDialogRecord> m_save_dialogs;
  std::vector<OpenUrlRecord> m_opened;
  std::vector<std::vector<std::string>> m_revealed;
  std::vector<std::string> m_privileged;
  Result<void> m_open_result, m_reveal_result, m_privileged_result, m_connect_result;
  bool m_connected = false;
  std::map<StandardDirectory, std::optional<std::string>> m_directory_overrides;
  std::vector<std::string> m_schemes;
  std::vector<std::string> m_launch_arguments;
};

}  // namespace lindevaart::platform::headless

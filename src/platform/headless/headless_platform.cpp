/*
 * Implements the platform interface without a display. Windows, webviews, menus, dialogs and OS
 * calls are recorded in memory and answered from results set beforehand, so tests can drive the
 * core and inspect what it asked for. HeadlessPlatform owns a work queue whose main thread is the
 * thread that calls run. The loop runs posted work until exit sets an exit code, and pump,
 * pump_until and wait_until let a test on that thread drain the queue itself. Shared state sits
 * behind m_mutex, and sink callbacks are made after the lock is released. Closed windows move to
 * m_closed_windows, so references to them stay valid.
 */
#include "platform/headless/headless_platform.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/launch_arguments.h"
#include "platform/menu_validation.h"
#include "support/log.h"

namespace lindevaart::platform::headless {
namespace {

constexpr std::string_view LogSource = "platform";

// Only A–Z are folded; every other byte is kept as it is.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// "App:page" gives "app"; a URL without a colon gives an empty string.
std::string scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  return colon == std::string_view::npos ? std::string() : lower_ascii(url.substr(0, colon));
}

// Answers a request once; a responder dropped unanswered answers 500.
class HeadlessResponder final : public SchemeResponder {
 public:
  explicit HeadlessResponder(std::function<void(SchemeResponse)> deliver)
      : m_deliver(std::move(deliver)) {}
  // A handler that drops its responder without answering yields a 500 here.
  ~HeadlessResponder() override {
    if (!m_answered.exchange(true)) deliver(SchemeResponse{.status = 500});
  }
  void respond(SchemeResponse response) noexcept override {
    // The atomic exchange lets only the first of respond and the destructor deliver, even when
    // they race on two threads.
    if (!m_answered.exchange(true)) deliver(std::move(response));
  }

 private:
  // An exception from the delivery callback is logged, so respond and the destructor stay
  // noexcept.
  void deliver(SchemeResponse response) noexcept {
    try {
      m_deliver(std::move(response));
    } catch (...) {
      log::error(LogSource, "a scheme response could not be delivered");
    }
  }
  std::atomic<bool> m_answered{false};
  std::function<void(SchemeResponse)> m_deliver;
};

}  // namespace

// ------------------------------------------------------------------ webview

HeadlessWebView::HeadlessWebView(HeadlessPlatform& platform, WebViewOptions options)
    : m_platform(platform), m_options(std::move(options)), m_url(m_options.url) {}

std::string HeadlessWebView::current_url() const {
  std::lock_guard lock(m_mutex);
  return m_url;
}

// Scripts are recorded, not run; the notification comes after the lock is released.
void HeadlessWebView::evaluate_script(std::string script) noexcept {
  try {
    std::lock_guard lock(m_mutex);
    m_scripts.push_back(std::move(script));
  } catch (...) {
    return;  // like a page that is gone: the evaluation is dropped
  }
  m_scripts_changed.notify_all();
}

void HeadlessWebView::evaluate_scripts_now(std::vector<std::string> scripts) noexcept {
  try {
    std::lock_guard lock(m_mutex);
    // One entry per call, holding its script count. Calls with 3 scripts and then 1 give batches
    // {3, 1}, and m_scripts holds all four in order.
    m_batches.push_back(scripts.size());
    for (auto& script : scripts) m_scripts.push_back(std::move(script));
  } catch (...) {
    return;
  }
  m_scripts_changed.notify_all();
}

void HeadlessWebView::execute_edit_command(EditCommand command) {
  std::lock_guard lock(m_mutex);
  m_edit_commands.push_back(command);
}

std::vector<std::string> HeadlessWebView::evaluated_scripts() const {
  std::lock_guard lock(m_mutex);
  return m_scripts;
}

// Clears scripts and batches; recorded edit commands are kept.
void HeadlessWebView::clear_evaluated_scripts() {
  std::lock_guard lock(m_mutex);
  m_scripts.clear();
  m_batches.clear();
}

std::vector<std::size_t> HeadlessWebView::script_batches() const {
  std::lock_guard lock(m_mutex);
  return m_batches;
}

// Gives the oldest recorded script that matches, or nullopt at the timeout. On the main thread,
// wait_until pumps the queue, so work posted meanwhile can add scripts.
std::optional<std::string> HeadlessWebView::wait_for_script(
    const std::function<bool(const std::string&)>& match, Clock::duration timeout) {
  std::optional<std::string> found;
  auto look = [&] {
    std::lock_guard lock(m_mutex);
    auto it = std::ranges::find_if(m_scripts, match);
    if (it != m_scripts.end()) found = *it;
    return found.has_value();
  };
  m_platform.wait_until(look, timeout);
  return found;
}

std::vector<WebView::EditCommand> HeadlessWebView::edit_commands() const {
  std::lock_guard lock(m_mutex);
  return m_edit_commands;
}

// The request is handled on the main thread: directly when the caller is on it, posted otherwise.
// With no matching handler, on_response gets status 0 at once. Scheme names are lowercased on both
// sides, and the first matching entry wins.
void HeadlessWebView::send_scheme_request(SchemeRequest request,
                                          std::function<void(SchemeResponse)> on_response) {
  auto dispatch = [this, request = std::move(request),
                   on_response = std::move(on_response)]() mutable {
    const std::string scheme = scheme_of(request.url);
    auto handler = std::ranges::find_if(m_options.scheme_handlers, [&](const auto& entry) {
      return lower_ascii(entry.first) == scheme;
    });
    if (handler == m_options.scheme_handlers.end() || !handler->second) {
      on_response(SchemeResponse{.status = 0});
      return;
    }
    // An empty method is given as GET.
    if (request.method.empty()) request.method = "GET";
    auto responder = std::make_shared<HeadlessResponder>(std::move(on_response));
    handler->second(*this, std::move(request), std::move(responder));
  };
  if (m_platform.is_main_thread())
    dispatch();
  else
    m_platform.post(std::move(dispatch));
}

std::future<SchemeResponse> HeadlessWebView::send_scheme_request(SchemeRequest request) {
  // std::function needs a copyable callable and a promise cannot be copied, so the promise is
  // shared. HeadlessResponder delivers once, so set_value is called at most once.
  auto promise = std::make_shared<std::promise<SchemeResponse>>();
  auto future = promise->get_future();
  send_scheme_request(std::move(request), [promise](SchemeResponse response) {
    promise->set_value(std::move(response));
  });
  return future;
}

std::optional<SchemeResponse> HeadlessWebView::request(SchemeRequest request,
                                                       Clock::duration timeout) {
  auto future = send_scheme_request(std::move(request));
  // wait_for(0s) only checks readiness; the waiting itself is done by wait_until. A timeout gives
  // nullopt, and the request is left to finish on its own.
  const bool answered = m_platform.wait_until(
      [&] { return future.wait_for(0s) == std::future_status::ready; }, timeout);
  if (!answered) return std::nullopt;
  return future.get();
}

void HeadlessWebView::post_message(std::string message) {
  auto deliver = [this, message = std::move(message)]() mutable {
    // With no on_message callback, the message is dropped.
    if (m_options.on_message) m_options.on_message(*this, std::move(message));
  };
  if (m_platform.is_main_thread())
    deliver();
  else
    m_platform.post(std::move(deliver));
}

bool HeadlessWebView::navigate(const std::string& url) {
  const auto& allow = m_options.policy.allow_navigation;
  // A missing allow_navigation allows every URL.
  if (allow && !allow(url)) return false;
  {
    std::lock_guard lock(m_mutex);
    m_url = url;
  }
  // The observer runs synchronously on the calling thread, after the URL is updated and the lock
  // is released.
  if (m_options.on_load_finished) m_options.on_load_finished(*this);
  return true;
}

bool HeadlessWebView::request_new_window(const std::string& url) const {
  const auto& allow = m_options.policy.allow_new_window;
  // New windows, downloads and media are refused when no callback is set; file input is cancelled.
  return allow && allow(url);
}

bool HeadlessWebView::request_download(const std::string& url) const {
  const auto& allow = m_options.policy.allow_download;
  return allow && allow(url);
}

FileInputAnswer HeadlessWebView::request_file_input(const FileInputRequest& request) const {
  const auto& answer = m_options.policy.file_input;
  return answer ? answer(request) : FileInputAnswer::Cancel;
}

bool HeadlessWebView::request_media(MediaKind kind) const {
  const auto& allow = m_options.policy.allow_media;
  return allow && allow(kind);
}

// ------------------------------------------------------------------ window

HeadlessWindow::HeadlessWindow(HeadlessPlatform& platform, WindowOptions options,
                               WebViewOptions webview)
    : m_platform(platform),
      m_options(std::move(options)),
      m_webview(platform, std::move(webview)),
      m_size(m_options.content_size),
      m_visible(m_options.visible),
      m_maximized(m_options.maximized),
      m_fullscreen(m_options.fullscreen) {}

void HeadlessWindow::focus() {
  // Counts only focus calls that would take effect, for windows that are shown and not minimised.
  if (!m_visible || m_minimized) return;
  ++m_focus_count;
}

// The platform moves this window to its closed list and tells the sink.
void HeadlessWindow::close() { m_platform.window_closed(*this); }

void HeadlessWindow::resize(Size wanted) {
  if (!m_options.resizable) return;
  // The lower bound is applied first, so if a minimum is above the maximum, the maximum wins. A
  // width of 200 with min 300 gives 300; a height of 5000 with max 1000 gives 1000.
  auto bound = [](int value, const std::optional<int>& low, const std::optional<int>& high) {
    if (low) value = std::max(value, *low);
    if (high) value = std::min(value, *high);
    return value;
  };
  m_size = {bound(wanted.width, m_options.min_width, m_options.max_width),
            bound(wanted.height, m_options.min_height, m_options.max_height)};
}

// ------------------------------------------------------------------ platform

HeadlessPlatform::HeadlessPlatform(std::string home) : m_home(std::move(home)) {}

// Closing the queue drops pending work and releases threads waiting in post_and_wait.
HeadlessPlatform::~HeadlessPlatform() { m_queue.close(); }

bool HeadlessPlatform::is_main_thread() const { return m_queue.is_main_thread(); }

void HeadlessPlatform::post(std::function<void()> work) { m_queue.post(std::move(work)); }

bool HeadlessPlatform::post_and_wait(std::function<void()> work) {
  return m_queue.post_and_wait(std::move(work));
}

bool HeadlessPlatform::has_ended() const { return m_queue.is_closed(); }

int HeadlessPlatform::run(EventSink& sink) {
  {
    std::lock_guard lock(m_mutex);
    // A second call while running, or any call after a run has ended, returns 1, because the queue
    // stays closed.
    if (m_running || m_queue.is_closed()) return 1;
    m_running = true;
    m_sink = &sink;
  }
  m_queue.set_main_thread(std::this_thread::get_id());
  // Posted to the front, so on_ready runs before any work posted before run began.
  m_queue.post_front([this] {
    if (EventSink* s = current_sink()) s->on_ready();
  });
  int code = 0;
  // The exit code is checked between items, and run_one blocks until there is work; exit posts its
  // own work, which wakes the loop.
  for (;;) {
    {
      std::lock_guard lock(m_mutex);
      if (m_exit_code) {
        code = *m_exit_code;
        break;
      }
    }
    (void)m_queue.run_one(Clock::time_point::max());
  }
  // From here on posted work is dropped and waiting posters are released.
  m_queue.close();
  sink.on_exit(code);
  std::lock_guard lock(m_mutex);
  m_running = false;
  m_sink = nullptr;
  return code;
}

Result<void> HeadlessPlatform::connect() {
  std::lock_guard lock(m_mutex);
  // A failing preset result is returned as it is, and the platform stays unconnected.
  if (!m_connect_result) return m_connect_result;
  m_connected = true;
  return {};
}

void HeadlessPlatform::set_connect_result(Result<void> result) {
  std::lock_guard lock(m_mutex);
  m_connect_result = std::move(result);
}

bool HeadlessPlatform::is_connected() const {
  std::lock_guard lock(m_mutex);
  return m_connected;
}

EventSink* HeadlessPlatform::current_sink() const {
  std::lock_guard lock(m_mutex);
  return m_sink;
}

void HeadlessPlatform::exit(int code) {
  post([this, code] {
    EventSink* sink = current_sink();
    // With no sink the request is ignored; a sink returning true from on_exit_requested keeps the
    // loop running.
    if (sink == nullptr || sink->on_exit_requested(code)) return;
    std::lock_guard lock(m_mutex);
    // The first exit code stored wins.
    if (!m_exit_code) m_exit_code = code;
  });
}

std::size_t HeadlessPlatform::pump() {
  // From any other thread it does nothing and returns 0.
  if (!is_main_thread()) return 0;
  return m_queue.run_pending();
}

bool HeadlessPlatform::pump_until(const std::function<bool()>& done, Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (pump() > 0) continue;
    // At the deadline the answer is done() itself, so a condition met at the last moment still
    // counts.
    if (Clock::now() >= deadline) return done();
    // `done` may turn true on another thread without posting anything, so
    // the wait is sliced.
    m_queue.wait_for_work(std::min(deadline, Clock::now() + 2ms));
  }
}

bool HeadlessPlatform::wait_until(const std::function<bool()>& done, Clock::duration timeout) {
  // Off the main thread, done() is polled every millisecond without running queued work.
  if (is_main_thread()) return pump_until(done, timeout);
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline) return done();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

Result<Window*> HeadlessPlatform::create_window(const WindowOptions& window,
                                                WebViewOptions webview) {
  // Only the main thread may create windows; a label already in use is an error.
  if (!is_main_thread()) return fail("windows are made on the main thread");
  HeadlessWindow* made;
  {
    std::lock_guard lock(m_mutex);
    for (const auto& w : m_windows)
      if (w->label() == window.label) return fail("a window labelled " + window.label + " exists");
    // The webview takes the window's label unless it has its own.
    if (webview.label.empty()) webview.label = window.label;
    m_windows.push_back(std::make_unique<HeadlessWindow>(*this, window, std::move(webview)));
    made = m_windows.back().get();
  }
  // The first load finishes once the loop gets to it, as with a real engine.
  m_queue.post([this, label = window.label] {
    if (HeadlessWebView* view = this->webview(label); view && view->options().on_load_finished)
      view->options().on_load_finished(*view);
  });
  return made;
}

Window* HeadlessPlatform::window(std::string_view label) { return headless_window(label); }

HeadlessWindow* HeadlessPlatform::headless_window(std::string_view label) {
  std::lock_guard lock(m_mutex);
  for (const auto& w : m_windows)
    if (w->label() == label) return w.get();
  return nullptr;
}

HeadlessWebView* HeadlessPlatform::webview(std::string_view label) {
  HeadlessWindow* w = headless_window(label);
  return w ? &w->headless_webview() : nullptr;
}

std::vector<Window*> HeadlessPlatform::windows() {
  std::lock_guard lock(m_mutex);
  std::vector<Window*> list;
  for (const auto& w : m_windows) list.push_back(w.get());
  return list;
}

void HeadlessPlatform::window_closed(HeadlessWindow& window) {
  const std::string label = window.label();
  EventSink* sink;
  {
    std::lock_guard lock(m_mutex);
    // A window that is not open, such as one closed before, is ignored, so the sink hears of each
    // window once.
    auto it = std::ranges::find_if(m_windows, [&](const auto& w) { return w.get() == &window; });
    if (it == m_windows.end()) return;
    m_closed_windows.push_back(std::move(*it));
    m_windows.erase(it);
    sink = m_sink;
  }
  if (sink) sink->on_window_destroyed(label);
}

void HeadlessPlatform::destroy_all_windows() {
  // Windows are moved to the closed list without telling the sink.
  std::lock_guard lock(m_mutex);
  for (auto& w : m_windows) m_closed_windows.push_back(std::move(w));
  m_windows.clear();
}

// ------------------------------------------------------------------ menus

Result<void> HeadlessPlatform::set_menu_bar(std::vector<Menu> menus) {
  // An invalid menu bar is rejected and the previous one stays.
  if (auto valid = validate_menu_bar(menus); !valid) return valid;
  std::lock_guard lock(m_mutex);
  m_menus = std::move(menus);
  return {};
}

void HeadlessPlatform::set_menu_item_label(std::string_view id, std::string_view label) {
  std::lock_guard lock(m_mutex);
  if (CustomItem* item = find_custom_item(m_menus, id)) item->label = label;
}

void HeadlessPlatform::set_menu_item_enabled(std::string_view id, bool enabled) {
  std::lock_guard lock(m_mutex);
  if (CustomItem* item = find_custom_item(m_menus, id)) item->enabled = enabled;
}

std::vector<Menu> HeadlessPlatform::menu_bar() const {
  std::lock_guard lock(m_mutex);
  return m_menus;
}

std::optional<CustomItem> HeadlessPlatform::menu_item(std::string_view id) const {
  std::lock_guard lock(m_mutex);
  // m_menus is const in this method, so the search runs over a copy and returns a copy of the
  // item.
  auto menus = m_menus;
  if (CustomItem* item = find_custom_item(menus, id)) return *item;
  return std::nullopt;
}

void HeadlessPlatform::click_menu_item(std::string_view id) {
  // The click runs from the loop; a missing or disabled item produces no event.
  post([this, id = std::string(id)] {
    EventSink* sink;
    {
      std::lock_guard lock(m_mutex);
      const CustomItem* item = find_custom_item(m_menus, id);
      if (item == nullptr || !item->enabled) return;
      sink = m_sink;
    }
    if (sink) sink->on_menu_event(id);
  });
}

void HeadlessPlatform::click_standard_item(StandardItem item) {
  post([this, item] {
    // A standard item acts only when some menu contains it.
    bool present = false;
    {
      std::lock_guard lock(m_mutex);
      for (const auto& menu : m_menus)
        for (const auto& entry : menu.items)
          if (const auto* standard = std::get_if<StandardItem>(&entry); standard && *standard == item)
            present = true;
    }
    if (present) run_menu_action(item);
  });
}

void HeadlessPlatform::run_menu_action(StandardItem item) {
  auto list = windows();
  // The key window: the first one shown and not minimised.
  Window* key = nullptr;
  // Windows are searched in creation order.
  for (Window* w : list)
    if (w->is_visible() && !w->is_minimized()) {
      key = w;
      break;
    }
  using Edit = WebView::EditCommand;
  auto edit = [&](Edit command) {
    if (key) key->webview().execute_edit_command(command);
  };
  switch (item) {
    // Quit goes through exit, so the sink can still refuse it.
    case StandardItem::Quit: exit(0); break;
    case StandardItem::CloseWindow: if (key) key->close(); break;
    case StandardItem::Minimize: if (key) key->minimize(); break;
    case StandardItem::Maximize: if (key) key->toggle_maximize(); break;
    case StandardItem::Fullscreen: if (key) key->toggle_fullscreen(); break;
    case StandardItem::Undo: edit(Edit::Undo); break;
    case StandardItem::Redo: edit(Edit::Redo); break;
    case StandardItem::Cut: edit(Edit::Cut); break;
    case StandardItem::Copy: edit(Edit::Copy); break;
    case StandardItem::Paste: edit(Edit::Paste); break;
    case StandardItem::SelectAll: edit(Edit::SelectAll); break;
    // The rest has no effect the core could observe.
    case StandardItem::About: case StandardItem::Services: case StandardItem::Hide:
    case StandardItem::HideOthers: case StandardItem::ShowAll: case StandardItem::Separator:
      break;
  }
}

// ------------------------------------------------------------------ dialogs, OS

void HeadlessPlatform::show_save_dialog(Window* parent, SaveDialogOptions options,
                                        std::function<void(std::optional<std::string>)> done) {
  std::optional<std::string> answer;
  {
    std::lock_guard lock(m_mutex);
    m_save_dialogs.push_back({parent ? parent->label() : std::string(), std::move(options)});
    // The answer is the one set when the dialog is asked for; a later set_save_dialog_answer does
    // not change it.
    answer = m_save_answer;
  }
  // A real panel answers later, from the loop.
  post([done = std::move(done), answer = std::move(answer)] { done(answer); });
}

void HeadlessPlatform::set_save_dialog_answer(std::optional<std::string> path) {
  std::lock_guard lock(m_mutex);
  m_save_answer = std::move(path);
}

std::vector<SaveDialogRecord> HeadlessPlatform::save_dialogs() const {
  std::lock_guard lock(m_mutex);
  return m_save_dialogs;
}

Result<void> HeadlessPlatform::open_url(std::string_view url,
                                        std::optional<std::string_view> program) {
  std::lock_guard lock(m_mutex);
  // Each call is recorded, and the preset result is returned whatever the URL.
  m_opened.push_back({std::string(url),
                      program ? std::optional<std::string>(*program) : std::nullopt});
  return m_open_result;
}

Result<void> HeadlessPlatform::reveal_items(const std::vector<std::string>& paths) {
  std::lock_guard lock(m_mutex);
  m_revealed.push_back(paths);
  return m_reveal_result;
}

Result<void> HeadlessPlatform::run_privileged_shell(const std::string& command) {
  std::lock_guard lock(m_mutex);
  m_privileged.push_back(command);
  return m_privileged_result;
}

std::vector<OpenUrlRecord> HeadlessPlatform::opened_urls() const {
  std::lock_guard lock(m_mutex);
  return m_opened;
}

std::vector<std::vector<std::string>> HeadlessPlatform::revealed_items() const {
  std::lock_guard lock(m_mutex);
  return m_revealed;
}

std::vector<std::string> HeadlessPlatform::privileged_commands() const {
  std::lock_guard lock(m_mutex);
  return m_privileged;
}

void HeadlessPlatform::set_open_url_result(Result<void> result) {
  std::lock_guard lock(m_mutex);
  m_open_result = std::move(result);
}

void HeadlessPlatform::set_reveal_result(Result<void> result) {
  std::lock_guard lock(m_mutex);
  m_reveal_result = std::move(result);
}

void HeadlessPlatform::set_privileged_shell_result(Result<void> result) {
  std::lock_guard lock(m_mutex);
  m_privileged_result = std::move(result);
}

void HeadlessPlatform::declare_url_schemes(std::vector<std::string> schemes) {
  std::vector<std::string> links;
  {
    std::lock_guard lock(m_mutex);
    m_schemes = std::move(schemes);
    // Links that scheme_links picks from the stored launch arguments for the new schemes go to the
    // sink through the loop.
    links = scheme_links(m_launch_arguments, m_schemes);
  }
  if (!links.empty()) deliver_open_urls(std::move(links));
}

std::vector<std::string> HeadlessPlatform::declared_url_schemes() const {
  std::lock_guard lock(m_mutex);
  return m_schemes;
}

void HeadlessPlatform::set_launch_arguments(std::vector<std::string> arguments) {
  std::lock_guard lock(m_mutex);
  m_launch_arguments = std::move(arguments);
}

void HeadlessPlatform::handle_launch_arguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> links;
  {
    std::lock_guard lock(m_mutex);
    // Matched against the schemes declared so far; these arguments are not stored.
    links = scheme_links(arguments, m_schemes);
  }
  if (!links.empty()) deliver_open_urls(std::move(links));
}

void HeadlessPlatform::deliver_open_urls(std::vector<std::string> urls) {
  post([this, urls = std::move(urls)]() mutable {
    if (EventSink* sink = current_sink()) sink->on_open_urls(std::move(urls));
  });
}

void HeadlessPlatform::set_standard_directory(StandardDirectory kind,
                                              std::optional<std::string> path) {
  std::lock_guard lock(m_mutex);
  // Setting nullopt makes standard_directory answer nullopt for that kind.
  m_directory_overrides[kind] = std::move(path);
}

// With home "/h" and identifier "demo", AppLog gives "/h/.local/share/demo/logs" and AppConfig
// gives "/h/.config/demo".
std::optional<std::string> HeadlessPlatform::standard_directory(
    StandardDirectory kind, std::string_view identifier) const {
  {
    std::lock_guard lock(m_mutex);
    if (auto it = m_directory_overrides.find(kind); it != m_directory_overrides.end())
      return it->second;
  }
  // A home folder laid out like an XDG one, so tests see ordinary paths.
  const std::string home = m_home;
  const std::string config = home + "/.config", data = home + "/.local/share",
                    cache = home + "/.cache", app(identifier);
  using D = StandardDirectory;
  switch (kind) {
    case D::Home: return home;
    case D::Audio: return home + "/Music";
    case D::Cache: return cache;
    case D::Config: return config;
    case D::Data: case D::LocalData: return data;
    case D::Document: return home + "/Documents";
    case D::Download: return home + "/Downloads";
    case D::Picture: return home + "/Pictures";
    case D::Public: return home + "/Public";
    case D::Video: return home + "/Videos";
    case D::Desktop: return home + "/Desktop";
    case D::Template: return home + "/Templates";
    case D::Font: return data + "/fonts";
    case D::Executable: return home + "/.local/bin";
    case D::Runtime: return home + "/run";
    case D::Temp: return home + "/tmp";
    case D::Resource: return home + "/resources";
    case D::AppConfig: return config + "/" + app;
    case D::AppData: case D::AppLocalData: return data + "/" + app;
    case D::AppCache: return cache + "/" + app;
    case D::AppLog: return data + "/" + app + "/logs";
  }
  // Reached only for a value outside the listed enumerators.
  return std::nullopt;
}

}  // namespace lindevaart::platform::headless

#pragma once
// The real application under test: a test home (HOME and XDG folders with a
// recording default handler for web and mail links), the page server for the
// production host (localhost:8443 in the dev configuration), a window manager
// when the display has none, and launches of the application.
#include <sys/stat.h>

#include "harness.h"

namespace lindevaart::e2e {

inline constexpr const char* SocketPath = "/tmp/nl_lindevaart_app_si.sock";

// The page helpers every test page starts with.
inline constexpr const char* PagePrelude = R"js(
const I = window.__ZELTO_INTERNALS__;
function report(o) { return fetch('/report', { method: 'POST', body: JSON.stringify(o) }); }
async function step(name, f) {
  try {
    const value = await f();
    await report({ name, ok: true, value: value === undefined ? null : value });
  } catch (e) {
    await report({ name, ok: false, error: typeof e === 'string' ? e : String(e) });
  }
}
function listen(event, handler) {
  return I.invoke('plugin:event|listen',
                  { event, target: { kind: 'Any' }, handler: I.transformCallback(handler) });
}
)js";

class AppSession {
 public:
  // `script` runs in the page (after the prelude); "%DIR%" in it stands for
  // the test folder as a JSON string.
  explicit AppSession(const std::string& script) {
    m_root = fs::temp_directory_path() / ("lv-e2e-" + std::to_string(::getpid()));
    fs::remove_all(m_root);
    for (const char* d : {"home", "data/applications", "config", "cache", "bin", "files"})
      fs::create_directories(m_root / d);
    fs::remove(SocketPath);

    // A recorder as the default handler of web and mail links.
    const fs::path recorder = m_root / "bin" / "recorder.sh";
    std::ofstream(recorder) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " << (m_root / "opened.txt").string()
                            << "\n";
    fs::permissions(recorder, fs::perms::owner_all);
    std::ofstream(m_root / "data/applications/lv-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder.string()
        << " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;x-scheme-handler/mailto;\n";
    std::ofstream(m_root / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=lv-recorder.desktop\n"
           "x-scheme-handler/http=lv-recorder.desktop\nx-scheme-handler/mailto=lv-recorder.desktop\n";

    std::string page = "<!doctype html><html><head><meta charset=\"utf-8\"><title>e2e</title></head>"
                       "<body><p>e2e</p><script>" + std::string(PagePrelude) + script +
                       "</script></body></html>";
    const std::string dir = Json(files().string()).dump();
    for (auto at = page.find("%DIR%"); at != std::string::npos; at = page.find("%DIR%"))
      page.replace(at, 5, dir);
    std::ofstream(m_root / "page.html") << page;

    m_server = std::make_unique<Process>(
        std::vector<std::string>{"python3", LINDEVAART_PAGE_SERVER, "--port", "8443", "--page",
                                 (m_root / "page.html").string(), "--report",
                                 (m_root / "reports.jsonl").string()},
        std::map<std::string, std::string>{}, true);
    if (!m_server->read_until_line("ready")) throw std::runtime_error("page server did not start");
    start_window_manager();
  }

  ~AppSession() {
    m_apps.clear();
    m_server.reset();
    m_window_manager.reset();
    fs::remove(SocketPath);
    fs::remove_all(m_root);
  }

  [[nodiscard]] std::map<std::string, std::string> environment() const {
    return {{"HOME", (m_root / "home").string()},
            {"XDG_DATA_HOME", (m_root / "data").string()},
            {"XDG_CONFIG_HOME", (m_root / "config").string()},
            {"XDG_CACHE_HOME", (m_root / "cache").string()},
            {"XDG_DATA_DIRS", (m_root / "data").string() + ":/usr/share"}};
  }

  // Starts the application with `arguments`; it lives until the session ends.
  Process& launch(std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), LINDEVAART_APP);
    m_apps.push_back(std::make_unique<Process>(std::move(arguments), environment()));
    return *m_apps.back();
  }

  [[nodiscard]] Reports reports() const { return Reports(m_root / "reports.jsonl"); }
  [[nodiscard]] fs::path files() const { return m_root / "files"; }
  // The URLs the default handler received.
  [[nodiscard]] std::vector<std::string> opened() const {
    std::vector<std::string> urls;
    std::ifstream in(m_root / "opened.txt");
    for (std::string line; std::getline(in, line);) urls.push_back(line);
    return urls;
  }

  // The visible top-level windows whose title matches `title` (a regular
  // expression). xdotool gives up on the whole search when any window goes
  // away while it looks, so an empty answer is asked again.
  static std::vector<std::string> windows_named(const std::string& title,
                                                Clock::duration timeout = 0s) {
    std::vector<std::string> ids;
    eventually([&] {
      std::istringstream out(output_of({"xdotool", "search", "--onlyvisible", "--name", title}));
      for (std::string id; out >> id;) ids.push_back(id);
      return !ids.empty();
    }, timeout);
    return ids;
  }
  // The visible top-level windows titled "Lindevaart".
  static std::vector<std::string> app_windows() { return windows_named("^Lindevaart$", 2s); }
  static std::string active_window() {
    std::string id = output_of({"xdotool", "getactivewindow"});
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    return id;
  }
  static bool is_hidden(const std::string& window) {
    return output_of({"xprop", "-id", window, "_NET_WM_STATE"}).find("_NET_WM_STATE_HIDDEN") !=
           std::string::npos;
  }

 private:
  // Whether a window manager runs: the root window names its check window
  // (a window manager that ended may leave the name behind) and that window
  // exists.
  static bool window_manager_runs() {
    const std::string root = output_of({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
    const auto hash = root.find("# ");
    if (hash == std::string::npos) return false;
    std::istringstream id(root.substr(hash + 2));
    std::string window;
    id >> window;
    return output_of({"xprop", "-id", window, "_NET_SUPPORTING_WM_CHECK"}).find("# ") !=
           std::string::npos;
  }

  // Starts openbox when no window manager runs, again when it ends before it
  // has taken the screen.
  void start_window_manager() {
    const bool runs = eventually([&] {
      if (window_manager_runs()) return true;
      if (!m_window_manager || !m_window_manager->running())
        m_window_manager = std::make_unique<Process>(
            std::vector<std::string>{"openbox", "--sm-disable"}, environment());
      return false;
    }, 30s);
    if (!runs) {
      const char* display = std::getenv("DISPLAY");
      throw std::runtime_error(std::string("openbox did not start on display ") +
                               (display ? display : "(none)"));
    }
  }

  fs::path m_root;
  std::unique_ptr<Process> m_server;
  std::unique_ptr<Process> m_window_manager;
  std::vector<std::unique_ptr<Process>> m_apps;
};

}  // namespace lindevaart::e2e

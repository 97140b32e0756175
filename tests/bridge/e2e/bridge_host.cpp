// A small application around the bridge on the real web engine (GTK +
// WebKitGTK), for the end-to-end tests and the benchmark. It opens the window
// "main" on the URL given and, unless --quiet, writes what the native side
// sees, one line per record, to standard output:
//   ready                          the loop runs
//   scheme <METHOD> <status> [allow-headers=<v>]   an "ipc" scheme answer
//   message <envelope>             a message-channel envelope as received
//   open_url <url>                 the opener service was asked to open a URL
// The page drives the native side through events: "test:native-emit" with
// {event, payload, target?, count?, numbered?} makes the native side emit
// (`count` times; with `numbered` the payloads are 0, 1, ...), "test:quit"
// ends the program.
//
// Bare handlers in the same webview give the benchmark its baselines: the
// scheme "bare" answers "null" at once; a message-channel text starting with
// "bare:" is answered with one script evaluation `window.__bareReply(<text>)`
// without reaching the bridge; "test:bare-evaluate" with {count} makes that
// many bare evaluations `window.__bareEvent(<i>)`.
#include <cstdio>
#include <iostream>
#include <mutex>

#include "bridge/command_service.h"
#include "bridge/page_scripts.h"
#include "platform/gtk/gtk_platform.h"
#include "../test_app.h"

namespace lindevaart::bridge::testing {
namespace {

std::mutex output_mutex;
bool quiet = false;

void record(const std::string& line) {
  if (quiet) return;
  std::lock_guard lock(output_mutex);
  std::cout << line << std::endl;
}

// Writes every "ipc" scheme answer before passing it on.
class RecordingResponder final : public platform::SchemeResponder {
 public:
  RecordingResponder(std::string method, std::shared_ptr<platform::SchemeResponder> inner)
      : m_method(std::move(method)), m_inner(std::move(inner)) {}
  void respond(platform::SchemeResponse response) noexcept override {
    std::string line = "scheme " + m_method + " " + std::to_string(response.status);
    if (const std::string* allow = response.headers.find("Access-Control-Allow-Headers"))
      line += " allow-headers=" + *allow;
    record(line);
    m_inner->respond(std::move(response));
  }

 private:
  std::string m_method;
  std::shared_ptr<platform::SchemeResponder> m_inner;
};

// Records the traffic of the "ipc" scheme and the message channel, and adds
// the bare baseline handlers.
void instrument(platform::WebViewOptions& webview) {
  for (auto& [scheme, handler] : webview.scheme_handlers) {
    if (scheme != "ipc") continue;
    handler = [inner = handler](platform::WebView& view, platform::SchemeRequest request,
                                std::shared_ptr<platform::SchemeResponder> responder) {
      auto recording = std::make_shared<RecordingResponder>(request.method, std::move(responder));
      inner(view, std::move(request), std::move(recording));
    };
  }
  webview.scheme_handlers.emplace_back(
      "bare", [](platform::WebView&, platform::SchemeRequest,
                 std::shared_ptr<platform::SchemeResponder> responder) {
        platform::SchemeResponse response;
        response.headers.set("Content-Type", "application/json");
        response.headers.set("Access-Control-Allow-Origin", "*");
        response.headers.set("Access-Control-Allow-Headers", "*");
        response.body = {'n', 'u', 'l', 'l'};
        responder->respond(std::move(response));
      });
  webview.on_message = [inner = webview.on_message](platform::WebView& view, std::string message) {
    if (message.starts_with("bare:")) {
      view.evaluate_script("window.__bareReply(" + Json(message).dump() + ")");
      return;
    }
    record("message " + message);
    inner(view, std::move(message));
  };
}

std::vector<std::unique_ptr<Service>> test_services(TestApp& app) {
  std::vector<std::unique_ptr<Service>> services;
  services.push_back(
      std::make_unique<EchoService>("dialog", std::vector<std::string>{"save"}, dialog_script()));
  services.push_back(
      std::make_unique<EchoService>("fs", std::vector<std::string>{"open", "write", "write_file"}));
  auto deep_link = std::make_unique<CommandService>("deep-link");
  deep_link->on("get_current", [](shell::App&, const CommandCall&, Reply& reply) { reply.ok(nullptr); });
  services.push_back(std::move(deep_link));
  auto opener = std::make_unique<CommandService>("opener", link_click_script());
  opener->on("open_url", [&app](shell::App&, const CommandCall& call, Reply& reply) {
    auto url = arg_or_reply<std::string>(call, "url", reply);
    if (!url) return;
    record("open_url " + *url);
    app.emit("test:opened", *url, std::nullopt);
    reply.ok(nullptr);
  });
  services.push_back(std::move(opener));
  return services;
}

class Host final : public platform::EventSink {
 public:
  Host(TestApp& app, std::string url) : m_app(app), m_url(std::move(url)) {}

  void on_ready() override {
    auto made = m_app.open_window("main", m_url, instrument);
    if (!made) {
      std::fprintf(stderr, "bridge_host: %s\n", made.error().message.c_str());
      m_app.platform().exit(1);
      return;
    }
    record("ready");
  }
  void on_open_urls(std::vector<std::string>) override {}
  void on_menu_event(const std::string&) override {}
  void on_window_destroyed(const std::string&) override {
    if (m_app.platform().windows().empty()) m_app.platform().exit(0);
  }
  bool on_exit_requested(int) override { return false; }
  void on_exit(int) override {}

 private:
  TestApp& m_app;
  std::string m_url;
};

void listen_for_test_events(TestApp& app) {
  app.listen("test:native-emit", [&app](const Json& request) {
    const std::string event = request.value("event", "");
    const Json payload = request.value("payload", Json());
    std::optional<ListenTarget> target;
    if (request.contains("target")) {
      auto parsed = parse_listen_target(request["target"]);
      if (parsed) target = *parsed;
    }
    const int count = request.value("count", 1);
    const bool numbered = request.value("numbered", false);
    // Emitted from the main thread, as the deep-link intake does.
    app.platform().post([&app, event, payload, target, count, numbered] {
      for (int i = 0; i < count; ++i) app.emit(event, numbered ? Json(i) : payload, target);
    });
  });
  app.listen("test:bare-evaluate", [&app](const Json& request) {
    const int count = request.value("count", 1);
    app.platform().post([&app, count] {
      platform::Window* main = app.window("main");
      if (main == nullptr) return;
      for (int i = 0; i < count; ++i)
        main->webview().evaluate_script("window.__bareEvent(" + std::to_string(i) + ")");
    });
  });
  app.listen("test:record", [](const Json& line) { record("page " + line.dump()); });
  app.listen("test:quit", [&app](const Json&) { app.platform().post([&app] { app.platform().exit(0); }); });
}

}  // namespace
}  // namespace lindevaart::bridge::testing

int main(int argc, char** argv) {
  using namespace lindevaart;
  using namespace lindevaart::bridge::testing;
  if (argc < 2) {
    std::fprintf(stderr, "usage: bridge_host URL [--quiet]\n");
    return 2;
  }
  quiet = argc >= 3 && std::string(argv[2]) == "--quiet";

  auto platform = platform::gtk::make_platform();
  if (!platform) {
    std::fprintf(stderr, "bridge_host: %s\n", platform.error().message.c_str());
    return 1;
  }
  TestApp app(std::move(*platform));
  app.start(test_services(app));
  listen_for_test_events(app);
  Host host(app, argv[1]);
  return app.platform().run(host);
}

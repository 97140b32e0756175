// A host of the real backend for tests that need what the application cannot
// offer on a machine without devices: one window on the given address with
// the main window's web content policy and the engine's simulated camera and
// microphone.
//   policy_host URL [--refuse-media | --allow-downloads]
#include <cstdio>
#include <string>

#include "config/shell_config.h"
#include "platform/gtk/gtk_platform.h"
#include "shell/main_window.h"

namespace lv = lindevaart;

namespace {

struct Host final : lv::platform::EventSink {
  lv::platform::Platform& platform;
  lv::platform::WindowOptions window;
  lv::platform::WebViewOptions webview;

  Host(lv::platform::Platform& p, lv::platform::WindowOptions w, lv::platform::WebViewOptions v)
      : platform(p), window(std::move(w)), webview(std::move(v)) {}
  void on_ready() override {
    if (auto made = platform.create_window(window, webview); !made) {
      std::fprintf(stderr, "policy_host: %s\n", made.error().message.c_str());
      platform.exit(1);
    }
  }
  void on_open_urls(std::vector<std::string>) override {}
  void on_menu_event(const std::string&) override {}
  void on_window_destroyed(const std::string&) override { platform.exit(0); }
  bool on_exit_requested(int) override { return false; }
  void on_exit(int) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: policy_host URL [--refuse-media | --allow-downloads]\n");
    return 2;
  }
  auto platform = lv::platform::gtk::make_platform();
  if (!platform) {
    std::fprintf(stderr, "policy_host: %s\n", platform.error().message.c_str());
    return 1;
  }
  lv::config::WindowSettings settings;
  settings.url = argv[1];
  settings.title = "Beleid";
  settings.incognito = true;
  auto webview = lv::shell::webview_options(settings, "nl.lindevaart.policy-host");
  webview.simulated_capture_devices = true;
  const std::string option = argc > 2 ? argv[2] : "";
  if (option == "--refuse-media")
    webview.policy.allow_media = [](lv::platform::MediaKind) { return false; };
  if (option == "--allow-downloads")
    webview.policy.allow_download = [](const std::string&) { return true; };
  Host host(**platform, lv::shell::window_options(settings, {}), std::move(webview));
  return (*platform)->run(host);
}

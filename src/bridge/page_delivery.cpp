#include "bridge/page_delivery.h"

namespace lindevaart::bridge {
namespace {

void evaluate_now(platform::Platform& platform, const std::string& label, std::string& script) {
  for (platform::Window* window : platform.windows()) {
    platform::WebView& webview = window->webview();
    if (webview.label() == label) {
      webview.evaluate_script(std::move(script));
      return;
    }
  }
}

}  // namespace

void PageDelivery::evaluate(const std::string& webview_label, std::string script) {
  if (m_platform.is_main_thread()) {
    evaluate_now(m_platform, webview_label, script);
    return;
  }
  m_platform.post([&platform = m_platform, label = webview_label,
                   script = std::move(script)]() mutable { evaluate_now(platform, label, script); });
}

}  // namespace lindevaart::bridge

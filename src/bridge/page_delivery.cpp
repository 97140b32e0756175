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

void PageDelivery::remember(platform::WebView& webview) {
  std::lock_guard lock(m_mutex);
  auto& known = m_known[webview.label()];
  known = &webview;
}

void PageDelivery::evaluate(const std::string& webview_label, std::string script) {
  platform::WebView* known = nullptr;
  {
    std::lock_guard lock(m_mutex);
    if (auto it = m_known.find(webview_label); it != m_known.end()) known = it->second;
  }
  if (known != nullptr) {
    known->evaluate_script(std::move(script));
  } else if (m_platform.is_main_thread()) {
    evaluate_now(m_platform, webview_label, script);
  } else {
    m_platform.post([&platform = m_platform, label = webview_label,
                     script = std::move(script)]() mutable { evaluate_now(platform, label, script); });
  }
}

}  // namespace lindevaart::bridge

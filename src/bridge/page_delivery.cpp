/*
 * Gathers scripts per webview label from any thread and runs them on the main thread in batches.
 * evaluate posts a flush only for the first script of an empty queue. flush takes the whole queue
 * out under the lock and hands it to the webview found by label, looking first among remembered
 * ones and then through the platform's windows.
 */
#include "bridge/page_delivery.h"

namespace lindevaart::bridge {

void PageDelivery::remember(platform::WebView& webview) {
  std::lock_guard lock(m_mutex);
  m_known[webview.label()] = &webview;
}

void PageDelivery::evaluate(const std::string& webview_label, std::string script) {
  bool flush_posted;
  {
    std::lock_guard lock(m_mutex);
    auto& pending = m_pending[webview_label];
    flush_posted = !pending.empty();
    pending.push_back(std::move(script));
  }
  if (flush_posted) return;
  // The posted task holds a shared_ptr to the delivery, so the delivery outlives this call until
  // the flush has run.
  m_platform.post([self = shared_from_this(), webview_label] { self->flush(webview_label); });
}

void PageDelivery::flush(const std::string& webview_label) {
  std::vector<std::string> scripts;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_pending.find(webview_label);
    if (it == m_pending.end()) return;
    scripts = std::move(it->second);
    m_pending.erase(it);
  }
  if (platform::WebView* webview = find(webview_label))
    webview->evaluate_scripts_now(std::move(scripts));
}

platform::WebView* PageDelivery::find(const std::string& webview_label) {
  {
    std::lock_guard lock(m_mutex);
    if (auto it = m_known.find(webview_label); it != m_known.end()) return it->second;
  }
  for (platform::Window* window : m_platform.windows())
    if (window->webview().label() == webview_label) return &window->webview();
  return nullptr;
}

}  // namespace lindevaart::bridge

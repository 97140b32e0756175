#pragma once
// Scripts for a webview named by its label, from any thread: answers over the
// message channel, event deliveries, channel messages.
//
// Scripts for one webview are gathered and run on the main thread in the
// order they came. What gathered while the main thread was busy runs as one
// batch (`WebView::evaluate_scripts_now`): a burst of events costs the page
// one evaluation instead of one each. A webview that is gone by then gets
// nothing.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace lindevaart::bridge {

class PageDelivery : public std::enable_shared_from_this<PageDelivery> {
 public:
  explicit PageDelivery(platform::Platform& platform) : m_platform(platform) {}

  // Main thread: `webview` is the one its label names from now on.
  void remember(platform::WebView& webview);

  // Any thread. Needs the delivery to be owned by a shared_ptr.
  void evaluate(const std::string& webview_label, std::string script);

 private:
  // Main thread: runs what gathered for `webview_label`.
  void flush(const std::string& webview_label);
  [[nodiscard]] platform::WebView* find(const std::string& webview_label);

  platform::Platform& m_platform;
  std::mutex m_mutex;  // guards the two maps
  std::map<std::string, platform::WebView*, std::less<>> m_known;
  // Scripts not yet run, by webview label. A label with scripts here has its
  // flush posted.
  std::map<std::string, std::vector<std::string>, std::less<>> m_pending;
};

}  // namespace lindevaart::bridge

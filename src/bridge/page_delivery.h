#pragma once
// Scripts for a webview named by its label, from any thread.
//
// A webview that has called the bridge is known by its label and gets its
// scripts straight away (`WebView::evaluate_script` is safe from any thread,
// and a webview stays valid until the platform ends). Any other label is
// looked up on the main thread when the script runs; a webview that is gone
// by then gets nothing.
#include <map>
#include <mutex>
#include <string>

#include "platform/platform.h"

namespace lindevaart::bridge {

class PageDelivery {
 public:
  explicit PageDelivery(platform::Platform& platform) : m_platform(platform) {}

  // Main thread: `webview` is the one its label names from now on.
  void remember(platform::WebView& webview);

  void evaluate(const std::string& webview_label, std::string script);

 private:
  platform::Platform& m_platform;
  std::mutex m_mutex;
  std::map<std::string, platform::WebView*, std::less<>> m_known;
};

}  // namespace lindevaart::bridge

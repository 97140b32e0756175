#pragma once
// Scripts for a webview named by its label, from any thread. The webview is
// looked up on the main thread when the script is run; a webview that is gone
// by then gets nothing.
#include <string>

#include "platform/platform.h"

namespace lindevaart::bridge {

class PageDelivery {
 public:
  explicit PageDelivery(platform::Platform& platform) : m_platform(platform) {}

  void evaluate(const std::string& webview_label, std::string script);

 private:
  platform::Platform& m_platform;
};

}  // namespace lindevaart::bridge

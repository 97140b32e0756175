#pragma once
#include <string>

namespace lindevaart::bridge {

// The target of a page listener or of an emit. Every kind but Any and App
// carries a window or webview label.
struct ListenTarget {
  enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };
  Kind kind = Kind::Any;
  std::string label;
  friend bool operator==(const ListenTarget&, const ListenTarget&) = default;
};

}  // namespace lindevaart::bridge

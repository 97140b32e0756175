#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "support/error.h"

namespace lindevaart::bridge {

// The target of a page listener or of an emit. Every kind but Any and App
// carries a window or webview label.
struct ListenTarget {
  enum class Kind { Any, AnyLabel, App, Window, Webview, WebviewWindow };
  Kind kind = Kind::Any;
  std::string label;
  friend bool operator==(const ListenTarget&, const ListenTarget&) = default;
};

// {"kind": "Window", "label": "main"}; errors name what is wrong.
[[nodiscard]] Result<ListenTarget> parse_listen_target(const nlohmann::json& value);
[[nodiscard]] nlohmann::json to_json(const ListenTarget& target);

// Whether an event emitted to `emitted` (nothing: to everyone) reaches a page
// listener registered with `listener`.
[[nodiscard]] bool reaches(const std::optional<ListenTarget>& emitted, const ListenTarget& listener);

}  // namespace lindevaart::bridge

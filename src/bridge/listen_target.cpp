/*
 * Parses, serializes and matches listen targets. One KindNames table drives both parsing and
 * to_json, so each kind maps to the same name in both directions. reaches decides whether an emit
 * with a given target reaches a listener registered with another.
 */
#include "bridge/listen_target.h"

#include <array>
#include <string_view>
#include <utility>

namespace lindevaart::bridge {
namespace {

using Kind = ListenTarget::Kind;

constexpr std::array<std::pair<std::string_view, Kind>, 6> KindNames{{
    {"Any", Kind::Any},
    {"AnyLabel", Kind::AnyLabel},
    {"App", Kind::App},
    {"Window", Kind::Window},
    {"Webview", Kind::Webview},
    {"WebviewWindow", Kind::WebviewWindow},
}};

// Only Any and App carry no label.
bool has_label(Kind kind) { return kind != Kind::Any && kind != Kind::App; }

}  // namespace

Result<ListenTarget> parse_listen_target(const nlohmann::json& value) {
  if (!value.is_object()) return fail("invalid type: expected a target object");
  auto kind_member = value.find("kind");
  if (kind_member == value.end()) return fail("missing field `kind`");
  if (!kind_member->is_string()) return fail("invalid type for field `kind`: expected a string");
  const auto& name = kind_member->get_ref<const std::string&>();

  ListenTarget target;
  bool known = false;
  for (const auto& [text, kind] : KindNames) {
    // Exact, case-sensitive match: "window" is an unknown variant.
    if (text == name) {
      target.kind = kind;
      known = true;
    }
  }
  if (!known) {
    return fail("unknown variant `" + name +
                "`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`");
  }
  // A label member sent with Any or App is ignored, leaving label empty.
  if (has_label(target.kind)) {
    auto label = value.find("label");
    if (label == value.end()) return fail("missing field `label`");
    if (!label->is_string()) return fail("invalid type for field `label`: expected a string");
    target.label = label->get<std::string>();
  }
  return target;
}

nlohmann::json to_json(const ListenTarget& target) {
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [text, kind] : KindNames)
    if (kind == target.kind) json["kind"] = std::string(text);
  if (has_label(target.kind)) json["label"] = target.label;
  return json;
}

// Emit to Window "main" reaches AnyLabel "main" and Window "main", but not Webview "main" or
// Window "other". Emit to App reaches only App listeners.
bool reaches(const std::optional<ListenTarget>& emitted, const ListenTarget& listener) {
  if (!emitted || emitted->kind == Kind::Any) return true;
  const auto& to = *emitted;
  if (to.kind == Kind::App) return listener.kind == Kind::App;
  // Listeners of kind Any or App have no label, so only an absent target or kind Any reaches them.
  if (!has_label(listener.kind) || listener.label != to.label) return false;
  switch (to.kind) {
    case Kind::AnyLabel:
      return true;  // AnyLabel, Window, Webview and WebviewWindow with that label
    case Kind::Window:
    case Kind::Webview:
    case Kind::WebviewWindow:
      return listener.kind == Kind::AnyLabel || listener.kind == to.kind;
    case Kind::Any:
    case Kind::App:
      break;
  }
  return false;
}

}  // namespace lindevaart::bridge

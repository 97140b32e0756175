#include "bridge/page_scripts.h"

#include "bridge/call.h"
#include "bridge/page_script_texts.h"

namespace lindevaart::bridge {
namespace {

// The name of the host system the page side is written for. The product
// ships for macOS; the page side picks its scheme URL form by this name.
constexpr std::string_view HostSystemName = "macos";

// A JSON string is a valid JavaScript string literal (JSON is a subset of
// ECMAScript since ES2019, U+2028 and U+2029 included), so values cannot
// break out of the script whatever they contain.
std::string js_string(std::string_view value) { return to_json_text(Json(std::string(value))); }

// Replaces the one occurrence of `name` in `text`.
std::string fill(std::string text, std::string_view name, const std::string& value) {
  const auto at = text.find(name);
  if (at != std::string::npos) text.replace(at, name.size(), value);
  return text;
}

}  // namespace

std::vector<std::string> bridge_page_scripts(const PageScriptValues& values) {
  std::string sender(script_text::message_sender);
  sender = fill(std::move(sender), "__LV_INVOKE_KEY__", js_string(values.invoke_key));
  sender = fill(std::move(sender), "__LV_OS_NAME__", js_string(HostSystemName));

  std::string metadata(script_text::metadata);
  metadata = fill(std::move(metadata), "__LV_WINDOW_LABEL__", js_string(values.window_label));
  metadata = fill(std::move(metadata), "__LV_WEBVIEW_LABEL__", js_string(values.webview_label));

  // The core bundle in five pieces. The first would freeze the page's object
  // prototype; that is switched off in this application's security settings.
  std::string core;
  for (std::string_view piece : {std::string_view(), script_text::pattern, script_text::ipc,
                                 script_text::core, script_text::event_dispatch}) {
    core.append(piece);
    core.push_back('\n');
  }

  return {std::string(script_text::bootstrap), std::move(sender), std::move(metadata),
          std::move(core)};
}

std::string link_click_script() { return std::string(script_text::link_click); }
std::string dialog_script() { return std::string(script_text::dialog); }
std::string path_script() { return std::string(script_text::path); }
std::string event_script() { return std::string(script_text::event); }
std::string drag_region_script() { return std::string(script_text::drag_region); }
std::string print_script() { return std::string(script_text::print); }

}  // namespace lindevaart::bridge

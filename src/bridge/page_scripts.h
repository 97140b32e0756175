#pragma once
// The scripts the bridge injects at document start of every page load, and
// the service scripts that services hand out through `Service::page_script`.
#include <string>
#include <string_view>
#include <vector>

namespace lindevaart::bridge {

struct PageScriptValues {
  std::string_view invoke_key;
  std::string_view window_label;
  std::string_view webview_label;
};

// The bridge's own scripts in injection order: bootstrap, message sender,
// metadata, core bundle. Every value goes in as a JSON string literal.
[[nodiscard]] std::vector<std::string> bridge_page_scripts(const PageScriptValues& values);

// Service scripts.
[[nodiscard]] std::string link_click_script();    // "opener"
[[nodiscard]] std::string dialog_script();        // "dialog"
[[nodiscard]] std::string path_script();          // "path"
[[nodiscard]] std::string event_script();         // "event"
[[nodiscard]] std::string drag_region_script();   // "window"
[[nodiscard]] std::string print_script();         // "webview"

}  // namespace lindevaart::bridge

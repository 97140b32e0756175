/*
 * Builds the two capability definitions that decide which bridge commands pages in window "main"
 * may call, and resolves them into one shared, immutable table. Each permission set is a service
 * name, its command names, then two scope lists. The local set grants the built-in services'
 * default commands. The web set also names the two remote https origins and grants events, the
 * current deep link, the save dialog, file writes and the opener.
 */
#include "config/capabilities.h"

#include <string>

namespace lindevaart::config {
namespace {

using bridge::PermissionDefinition;

// Copies each text into a std::string in the given order; duplicates stay as given.
std::vector<std::string> names(std::initializer_list<const char*> list) {
  return std::vector<std::string>(list.begin(), list.end());
}

// ---------------------------------------------------------------- permission sets

// The default permission sets of the built-in services.
PermissionDefinition app_default() {
  // The fields are the service name, its command names, then two scope lists left empty here;
  // fs_write_file fills the third as the command scope, and opener_default fills the fourth as the
  // global scope.
  return {"app", names({"bundle_type", "identifier", "name", "register_listener", "remove_listener",
                        "supports_multiple_windows", "zelto_version", "version"}), {}, {}};
}

PermissionDefinition image_default() {
  return {"image", names({"from_bytes", "from_path", "new", "rgba", "size"}), {}, {}};
}

PermissionDefinition menu_default() {
  return {"menu",
          names({"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items",
                 "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
                 "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
                 "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                 "set_text", "text"}),
          {}, {}};
}

PermissionDefinition path_default() {
  return {"path", names({"basename", "dirname", "extname", "is_absolute", "join", "normalize",
                         "resolve", "resolve_directory"}), {}, {}};
}

PermissionDefinition resources_default() { return {"resources", names({"close"}), {}, {}}; }

PermissionDefinition tray_default() {
  return {"tray",
          names({"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                 "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                 "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}),
          {}, {}};
}

PermissionDefinition webview_default() {
  return {"webview", names({"get_all_webviews", "internal_toggle_devtools", "webview_position",
                            "webview_size"}), {}, {}};
}

PermissionDefinition window_default() {
  return {"window",
          names({"activity_name", "available_monitors", "current_monitor", "cursor_position",
                 "get_all_windows", "inner_position", "inner_size", "internal_toggle_maximize",
                 "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
                 "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                 "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                 "outer_position", "outer_size", "primary_monitor", "scale_factor",
                 "scene_identifier", "theme", "title"}),
          {}, {}};
}

PermissionDefinition event_default() {
  return {"event", names({"emit", "emit_to", "listen", "unlisten"}), {}, {}};
}

// The permissions of the application's services that the web application uses.
PermissionDefinition deep_link_default() { return {"deep-link", names({"get_current"}), {}, {}}; }

PermissionDefinition dialog_save() { return {"dialog", names({"save"}), {}, {}}; }

// Writing files, with a command scope allowing every path; the file service
// further limits writes to the paths the user picked in a save dialog.
PermissionDefinition fs_write_file() {
  // The single command-scope entry matches any path with "**", so the limit to paths picked in a
  // save dialog rests on the file service alone.
  return {"fs", names({"open", "write", "write_file"}), {bridge::Json{{"path", "**"}}}, {}};
}

// Opening links and revealing files; the service's global scope allows mail,
// telephone and web addresses.
PermissionDefinition opener_default() {
  // Four global-scope entries, one per address pattern; a URL matching none of these patterns is
  // outside this scope.
  return {"opener",
          names({"open_url", "reveal_item_in_dir"}),
          {},
          {bridge::Json{{"url", "mailto:*"}}, bridge::Json{{"url", "tel:*"}},
           bridge::Json{{"url", "http://*"}}, bridge::Json{{"url", "https://*"}}}};
}

}  // namespace

std::vector<bridge::CapabilityDefinition> capability_definitions(std::string_view production_host,
                                                                 std::string_view staging_host) {
  // Grants only to the window "main", and names no remote addresses.
  bridge::CapabilityDefinition local_set;
  local_set.windows = {"main"};
  local_set.local = true;
  local_set.permissions = {window_default(), webview_default(), app_default(),
                           event_default(),  path_default(),    image_default(),
                           resources_default(), menu_default(), tray_default()};

  bridge::CapabilityDefinition web_set;
  web_set.windows = {"main"};
  web_set.local = true;
  web_set.remote_urls = {"https://" + std::string(production_host),
                         "https://" + std::string(staging_host)};
  // event_default is granted by both sets; the other four permissions appear only here.
  web_set.permissions = {event_default(), deep_link_default(), dialog_save(), fs_write_file(),
                         opener_default()};

  // The local set comes first, then the web set.
  return {std::move(local_set), std::move(web_set)};
}

}  // namespace lindevaart::config

namespace lindevaart::bridge {

Result<std::shared_ptr<const CapabilityTable>> make_capability_table(
    std::string_view production_host, std::string_view staging_host) {
  // Resolution parses every pattern and glob text; its error is passed on unchanged.
  auto table =
      CapabilityTable::resolve(config::capability_definitions(production_host, staging_host));
  if (!table) return std::unexpected(table.error());
  // Stored as a shared pointer to const, so every holder reads the same table without copying it.
  return std::make_shared<const CapabilityTable>(std::move(*table));
}

}  // namespace lindevaart::bridge

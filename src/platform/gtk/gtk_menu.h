#pragma once
// The application menu bar as a GtkMenuBar inside each window. Standard items
// carry the desktop's standard English labels (no mnemonics, {name} being the
// application name the system reports) and Ctrl where macOS has Command.
#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace lindevaart::platform::gtk {

struct MenuBarWidgets {
  GtkWidget* bar = nullptr;
  std::map<std::string, GtkWidget*> custom_items;  // by id
};

// The label of a standard item; `name` replaces {name}.
[[nodiscard]] std::string standard_label(StandardItem item, const std::string& name);

// Builds the bar. Window and application shortcuts go into `accelerators`;
// editing shortcuts are only shown, because the webview carries out those
// keys itself for the page's focused control (and the page sees its own key
// events first, as with any editing).
[[nodiscard]] MenuBarWidgets build_menu_bar(const std::vector<Menu>& menus,
                                            GtkAccelGroup* accelerators,
                                            std::function<void(StandardItem)> on_standard,
                                            std::function<void(const std::string&)> on_custom);

}  // namespace lindevaart::platform::gtk

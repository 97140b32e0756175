/*
 * Builds a GTK menu bar from menu descriptions. build_menu_bar makes one top-level item per menu
 * and a submenu tied to the shared accelerator group, filling it through make_item. Custom entries
 * report their id through on_custom and are recorded in widgets.custom_items. Standard entries
 * take their text from standard_label and their keys from shortcut_of, and report their kind
 * through on_standard. The application name fills the labels that mention it.
 */
#include "platform/gtk/gtk_menu.h"

#include <memory>

namespace lindevaart::platform::gtk {
namespace {

struct Shortcut {
  guint key = 0;
  GdkModifierType modifiers = GdkModifierType(0);
  // When true the key is added to the accelerator group, so pressing it activates the item; when
  // false the key is only drawn on the item's label and the menu does not act on it.
  bool bound = false;  // installed as an accelerator, or only shown
};

// Shared by most entries below; each entry picks any further modifiers itself.
constexpr auto Ctrl = GDK_CONTROL_MASK;

Shortcut shortcut_of(StandardItem item) {
  switch (item) {
    case StandardItem::Hide: return {GDK_KEY_h, Ctrl, true};
    case StandardItem::HideOthers: return {GDK_KEY_h, GdkModifierType(Ctrl | GDK_MOD1_MASK), true};
    case StandardItem::Quit: return {GDK_KEY_q, Ctrl, true};
    case StandardItem::Undo: return {GDK_KEY_z, Ctrl, false};
    case StandardItem::Redo: return {GDK_KEY_z, GdkModifierType(Ctrl | GDK_SHIFT_MASK), false};
    case StandardItem::Cut: return {GDK_KEY_x, Ctrl, false};
    case StandardItem::Copy: return {GDK_KEY_c, Ctrl, false};
    case StandardItem::Paste: return {GDK_KEY_v, Ctrl, false};
    case StandardItem::SelectAll: return {GDK_KEY_a, Ctrl, false};
    case StandardItem::Minimize: return {GDK_KEY_m, Ctrl, true};
    // Control+Command+F has no Linux counterpart; F11 is the desktop's own
    // full-screen key.
    case StandardItem::Fullscreen: return {GDK_KEY_F11, GdkModifierType(0), true};
    case StandardItem::CloseWindow: return {GDK_KEY_w, Ctrl, true};
    // A key of 0 means no shortcut; make_item tests for it.
    default: return {};
  }
}

// Runs `action` on "activate"; the closure lives as long as the item.
void on_activate(GtkWidget* item, std::function<void()> action) {
  // The closure is deleted by the destroy notify when the handler is disconnected, as happens when
  // the item is destroyed.
  g_signal_connect_data(
      item, "activate",
      G_CALLBACK(+[](GtkMenuItem*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }),
      new std::function<void()>(std::move(action)),
      [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
      GConnectFlags(0));
}

GtkWidget* make_item(const MenuItem& entry, GtkAccelGroup* accelerators, const std::string& name,
                     const std::function<void(StandardItem)>& on_standard,
                     const std::function<void(const std::string&)>& on_custom,
                     MenuBarWidgets& widgets) {
  if (const auto* custom = std::get_if<CustomItem>(&entry)) {
    GtkWidget* item = gtk_menu_item_new_with_label(custom->label.c_str());
    gtk_widget_set_sensitive(item, custom->enabled);
    on_activate(item, [on_custom, id = custom->id] { on_custom(id); });
    // A later custom entry with the same id replaces the earlier widget in this map.
    widgets.custom_items[custom->id] = item;
    return item;
  }
  const StandardItem kind = std::get<StandardItem>(entry);
  // Separators get neither label, shortcut nor activation.
  if (kind == StandardItem::Separator) return gtk_separator_menu_item_new();
  GtkWidget* item = gtk_menu_item_new_with_label(standard_label(kind, name).c_str());
  if (const Shortcut keys = shortcut_of(kind); keys.key != 0) {
    if (keys.bound)
      gtk_widget_add_accelerator(item, "activate", accelerators, keys.key, keys.modifiers,
                                 GTK_ACCEL_VISIBLE);
    else
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(gtk_bin_get_child(GTK_BIN(item))), keys.key,
                                keys.modifiers);
  }
  // Returning here skips on_activate, so choosing Services never reaches on_standard.
  if (kind == StandardItem::Services) {
    // The system Services submenu has no Linux counterpart: an empty one.
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), gtk_menu_new());
    return item;
  }
  on_activate(item, [on_standard, kind] { on_standard(kind); });
  return item;
}

// The mnemonic-free form of a label: "&" marks are removed, white space
// around it trimmed.
std::string plain(std::string label) {
  // "&" is dropped anywhere in the text, not only as a mnemonic prefix.
  std::erase(label, '&');
  const auto first = label.find_first_not_of(" \t");
  const auto last = label.find_last_not_of(" \t");
  // Only the ends are trimmed: "Quit " + "&My App " gives "Quit My App". Text that is entirely
  // blank gives "".
  return first == std::string::npos ? std::string() : label.substr(first, last - first + 1);
}

}  // namespace

std::string standard_label(StandardItem item, const std::string& name) {
  switch (item) {
    case StandardItem::About: return plain("About " + name);
    case StandardItem::Services: return "Services";
    case StandardItem::Hide: return plain("Hide " + name);
    case StandardItem::HideOthers: return "Hide Others";
    case StandardItem::ShowAll: return "Show All";
    case StandardItem::Quit: return plain("Quit " + name);
    case StandardItem::Undo: return "Undo";
    case StandardItem::Redo: return "Redo";
    case StandardItem::Cut: return "Cut";
    case StandardItem::Copy: return "Copy";
    case StandardItem::Paste: return "Paste";
    case StandardItem::SelectAll: return "Select All";
    case StandardItem::Minimize: return "Minimize";
    case StandardItem::Maximize: return "Zoom";
    case StandardItem::Fullscreen: return "Toggle Full Screen";
    case StandardItem::CloseWindow: return "Close Window";
    case StandardItem::Separator: return "";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

MenuBarWidgets build_menu_bar(const std::vector<Menu>& menus, GtkAccelGroup* accelerators,
                              std::function<void(StandardItem)> on_standard,
                              std::function<void(const std::string&)> on_custom) {
  MenuBarWidgets widgets;
  widgets.bar = gtk_menu_bar_new();
  // A null application name becomes "", so "About " + "" trims to "About".
  const gchar* application = g_get_application_name();
  const std::string name = application ? application : "";
  for (const auto& menu : menus) {
    GtkWidget* top = gtk_menu_item_new_with_label(menu.title.c_str());
    GtkWidget* submenu = gtk_menu_new();
    // Uses the same group that make_item adds bound accelerators to.
    gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
    for (const auto& entry : menu.items)
      gtk_menu_shell_append(GTK_MENU_SHELL(submenu),
                            make_item(entry, accelerators, name, on_standard, on_custom, widgets));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), submenu);
    gtk_menu_shell_append(GTK_MENU_SHELL(widgets.bar), top);
  }
  return widgets;
}

}  // namespace lindevaart::platform::gtk

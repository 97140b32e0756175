/*
 * Checks a menu bar and finds the application's own items by id; both walk every menu's items in
 * order and skip the standard items.
 */
#include "platform/menu_validation.h"

#include <algorithm>
#include <string>

namespace lindevaart::platform {

Result<void> validate_menu_bar(const std::vector<Menu>& menus) {
  std::vector<std::string> ids;
  for (const auto& menu : menus)
    for (const auto& item : menu.items)
      if (const auto* custom = std::get_if<CustomItem>(&item)) {
        if (custom->id.empty()) return fail("a menu item of the application has no id");
        // This is a linear search over the ids already seen, so the first repeated id is the one
        // reported. An empty id fails before this check runs.
        if (std::ranges::find(ids, custom->id) != ids.end())
          return fail("the menu item id " + custom->id + " is used twice");
        ids.push_back(custom->id);
      }
  return {};
}

CustomItem* find_custom_item(std::vector<Menu>& menus, std::string_view id) {
  for (auto& menu : menus)
    for (auto& item : menu.items)
      if (auto* custom = std::get_if<CustomItem>(&item); custom && custom->id == id) return custom;
  return nullptr;
}

}  // namespace lindevaart::platform

#pragma once
#include <vector>

#include "platform/platform.h"

namespace lindevaart::platform {

// A menu bar every backend accepts: each item of the application's own has an
// id, and no id is used twice.
[[nodiscard]] Result<void> validate_menu_bar(const std::vector<Menu>& menus);

// The item of the application's own with this id, or nullptr.
[[nodiscard]] CustomItem* find_custom_item(std::vector<Menu>& menus, std::string_view id);

}  // namespace lindevaart::platform

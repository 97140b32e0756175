/*
 * Keeps the update item's label and enabled flag behind a mutex and pushes each change to the
 * native menu on the main thread. The other functions build the menu bars and register the item in
 * application state. Every change goes through apply, which posts the change to the main thread
 * and waits for it. detach clears the platform pointer under an exclusive lock, so no change can
 * start once the event loop has ended.
 */
#include "shell/menu_bar.h"

#include "shell/app.h"

namespace lindevaart::shell {

using platform::Menu;
using platform::StandardItem;

UpdateMenuItem::UpdateMenuItem(platform::Platform& platform) : m_platform(&platform) {}

std::string UpdateMenuItem::label() const {
  std::lock_guard lock(m_state_mutex);
  return m_label;
}

bool UpdateMenuItem::enabled() const {
  std::lock_guard lock(m_state_mutex);
  return m_enabled;
}

platform::CustomItem UpdateMenuItem::item() const {
  std::lock_guard lock(m_state_mutex);
  // This is a snapshot of the current label and flag, so a menu built later shows the changes
  // already made.
  return {std::string(Id), m_label, m_enabled};
}

Result<void> UpdateMenuItem::apply(std::function<void(platform::Platform&)> change) {
  // The shared lock is held across post_and_wait, so detach blocks until every change in flight
  // has returned and cannot clear the pointer under one.
  std::shared_lock lock(m_platform_mutex);
  if (m_platform == nullptr) return fail("the application is ending");
  platform::Platform& platform = *m_platform;
  if (!platform.post_and_wait([&] { change(platform); }))
    return fail("the application is ending");
  return {};
}

Result<void> UpdateMenuItem::set_label(std::string label) {
  return apply([this, label = std::move(label)](platform::Platform& platform) {
    {
      std::lock_guard lock(m_state_mutex);
      m_label = label;
    }
    platform.set_menu_item_label(Id, label);
  });
}

Result<void> UpdateMenuItem::set_enabled(bool enabled) {
  return apply([this, enabled](platform::Platform& platform) {
    {
      std::lock_guard lock(m_state_mutex);
      m_enabled = enabled;
    }
    platform.set_menu_item_enabled(Id, enabled);
  });
}

void UpdateMenuItem::detach() {
  std::unique_lock lock(m_platform_mutex);
  m_platform = nullptr;
}

Result<std::shared_ptr<UpdateMenuItem>> make_update_item(App& app) {
  auto item = std::make_shared<UpdateMenuItem>(app.platform());
  // put refuses a second item of the same type; the new item is then dropped and an error is
  // returned.
  if (!app.state().put(item)) return fail("the update menu item exists already");
  return item;
}

std::vector<Menu> application_menus(const UpdateMenuItem& update_item) {
  const auto sep = StandardItem::Separator;
  return {
      Menu{"Lindevaart",
           {StandardItem::About, sep, update_item.item(), sep, StandardItem::Services, sep,
            StandardItem::Hide, StandardItem::HideOthers, StandardItem::ShowAll, sep,
            StandardItem::Quit}},
      Menu{"Wijzig",
           {StandardItem::Undo, StandardItem::Redo, sep, StandardItem::Cut, StandardItem::Copy,
            StandardItem::Paste, StandardItem::SelectAll}},
      Menu{"Venster",
           {StandardItem::Minimize, StandardItem::Maximize, StandardItem::Fullscreen, sep,
            StandardItem::CloseWindow}},
  };
}

Result<void> install_menu_bar(App& app, const UpdateMenuItem& update_item) {
  return app.platform().set_menu_bar(application_menus(update_item));
}

std::vector<Menu> stock_menu_bar(std::string_view product_name) {
  const auto sep = StandardItem::Separator;
  return {
      Menu{std::string(product_name),
           {StandardItem::About, sep, StandardItem::Services, sep, StandardItem::Hide,
            StandardItem::HideOthers, StandardItem::ShowAll, sep, StandardItem::Quit}},
      Menu{"Edit",
           {StandardItem::Undo, StandardItem::Redo, sep, StandardItem::Cut, StandardItem::Copy,
            StandardItem::Paste, StandardItem::SelectAll}},
      Menu{"Window", {StandardItem::Minimize, StandardItem::Maximize, sep, StandardItem::CloseWindow}},
  };
}

}  // namespace lindevaart::shell

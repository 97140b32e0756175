#pragma once
// The application's menu bar: three menus with Dutch titles, standard items
// that the system carries out itself, and the update item, the only item of
// the application's own.
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "support/error.h"

namespace lindevaart::shell {

class App;

// The update item. Shared: the menu bar shows it and the update task holds a
// reference to the same object; a change through either shows in the menu.
class UpdateMenuItem {
 public:
  static constexpr std::string_view Id = "restart-to-update";
  // 22 bytes in UTF-8, ending in U+2026 HORIZONTAL ELLIPSIS.
  static constexpr std::string_view InitialLabel = "Zoeken naar updates\u2026";

  explicit UpdateMenuItem(platform::Platform& platform);
  UpdateMenuItem(const UpdateMenuItem&) = delete;
  UpdateMenuItem& operator=(const UpdateMenuItem&) = delete;

  [[nodiscard]] std::string id() const { return std::string(Id); }
  [[nodiscard]] std::string label() const;
  [[nodiscard]] bool enabled() const;

  // From any thread: applied to the menu on the main thread; returns once
  // applied. An error only when the main thread no longer takes work (the
  // application is ending); callers ignore it.
  Result<void> set_label(std::string label);
  Result<void> set_enabled(bool enabled);

  // The item as the menu bar shows it now.
  [[nodiscard]] platform::CustomItem item() const;

  // Cuts the item off the platform once the event loop has ended; later
  // changes fail like those made while the loop ends. Main thread.
  void detach();

 private:
  Result<void> apply(std::function<void(platform::Platform&)> change);

  mutable std::mutex m_state_mutex;  // label and enabled flag
  std::string m_label{InitialLabel};
  bool m_enabled = false;
  // Held shared while a change waits for the main thread, unique by detach.
  std::shared_mutex m_platform_mutex;
  platform::Platform* m_platform;
};

// Makes the update item (disabled, initial label, no shortcut) and keeps it in
// the application's state so that it lives as long as the application.
[[nodiscard]] Result<std::shared_ptr<UpdateMenuItem>> make_update_item(App& app);

// The three menus around `update_item`, in order.
[[nodiscard]] std::vector<platform::Menu> application_menus(const UpdateMenuItem& update_item);

// Builds the menus and installs them as the application-wide menu bar,
// replacing the stock one. Main thread.
[[nodiscard]] Result<void> install_menu_bar(App& app, const UpdateMenuItem& update_item);

// The shell's stock menu bar, in place from the build until the setup step
// installs the application's own.
[[nodiscard]] std::vector<platform::Menu> stock_menu_bar(std::string_view product_name);

}  // namespace lindevaart::shell

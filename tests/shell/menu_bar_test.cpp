#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/headless/headless_platform.h"
#include "shell/app_builder.h"
#include "shell/menu_bar.h"
#include "shell/setup.h"

namespace lindevaart::shell {
namespace {

using platform::CustomItem;
using platform::Menu;
using platform::StandardItem;
using platform::headless::HeadlessPlatform;

// One line per item: the standard kind's name, "-" for a separator, or
// "<id> <label> <enabled>" for an item of the application.
std::vector<std::string> describe(const Menu& menu) {
  static const char* names[] = {"about", "services", "hide", "hide-others", "show-all", "quit",
                                "undo", "redo", "cut", "copy", "paste", "select-all",
                                "minimize", "maximize", "fullscreen", "close-window", "-"};
  std::vector<std::string> out{"[" + menu.title + "]"};
  for (const auto& item : menu.items) {
    if (const auto* standard = std::get_if<StandardItem>(&item))
      out.emplace_back(names[int(*standard)]);
    else {
      const auto& custom = std::get<CustomItem>(item);
      out.push_back(custom.id + " " + custom.label + (custom.enabled ? " on" : " off"));
    }
  }
  return out;
}

TEST(MenuBar, HasTheThreeMenusWithTheUpdateItemDisabled) {
  HeadlessPlatform platform;
  UpdateMenuItem item(platform);
  EXPECT_EQ(item.label().size(), 22u);
  EXPECT_TRUE(item.label().ends_with("\xE2\x80\xA6"));
  std::vector<std::string> seen;
  for (const auto& menu : application_menus(item))
    for (auto& line : describe(menu)) seen.push_back(line);
  const std::vector<std::string> expected{
      "[Lindevaart]", "about", "-", "restart-to-update Zoeken naar updates\u2026 off", "-",
      "services", "-", "hide", "hide-others", "show-all", "-", "quit",
      "[Wijzig]", "undo", "redo", "-", "cut", "copy", "paste", "select-all",
      "[Venster]", "minimize", "maximize", "fullscreen", "-", "close-window"};
  EXPECT_EQ(seen, expected);
}

class RunningMenu : public ::testing::Test {
 protected:
  // Builds an application whose setup installs the menu, and runs `body` on
  // a worker thread while the loop runs; the loop ends when it returns.
  void run_with_worker(std::function<void(ShellApp&)> body) {
    AppBuilder builder;
    builder.builtin_services([](App&) { return std::vector<std::unique_ptr<bridge::Service>>{}; })
        .setup([](App& app) {
          // The real "updater", but no check on the network.
          UpdateSetup update = UpdateSetup::updater();
          update.check = [](App&, std::shared_ptr<UpdateMenuItem>) {};
          return setup_application_with(app, update);
        });
    auto app = std::move(builder).build(platform, config::create_context().value());
    ASSERT_TRUE(app.has_value());
    ShellApp& shell = **app;
    std::thread worker;
    platform.post([&] {
      worker = std::thread([&] {
        body(shell);
        shell.exit(0);
      });
    });
    EXPECT_EQ(shell.run(), 0);
    worker.join();
    item = shell.state().get<UpdateMenuItem>();
  }
  HeadlessPlatform platform;
  std::shared_ptr<UpdateMenuItem> item;
};

TEST_F(RunningMenu, ChangesFromAWorkerAreAppliedOnTheMainThreadBeforeTheCallReturns) {
  std::atomic<bool> ok{false};
  run_with_worker([&](ShellApp& app) {
    auto update = app.state().get<UpdateMenuItem>();
    ASSERT_TRUE(update);
    ASSERT_EQ(platform.menu_bar()[0].title, "Lindevaart");  // the stock bar is replaced
    bool good = true;
    for (int i = 0; i < 20; ++i) {
      const std::string label = "Update " + std::to_string(i) + " gereed";
      good &= update->set_label(label).has_value();
      good &= update->set_enabled(i % 2 == 0).has_value();
      // Already in the menu when the call returns.
      auto shown = platform.menu_item(UpdateMenuItem::Id);
      good &= shown && shown->label == label && shown->enabled == (i % 2 == 0);
    }
    ok = good;
  });
  EXPECT_TRUE(ok);
  ASSERT_TRUE(item);
  // Once the loop has ended a change fails at once instead of waiting.
  EXPECT_FALSE(item->set_label("te laat").has_value());
  EXPECT_EQ(platform.menu_item(UpdateMenuItem::Id)->label, "Update 19 gereed");
}

}  // namespace
}  // namespace lindevaart::shell

/*
 * Exercises ShellApp as AppBuilder assembles it over a headless platform, with a RecordingService
 * standing in for every built-in and run-time service. Each one writes lines such as its name
 * followed by init, ready or exit to a shared Journal. Tests assert on those lines, on the
 * platform's windows and menus, and on the app's registry and state. Work inside the loop is
 * queued with platform.post before run(). Nested posts order each step after the previous one's
 * effects, and the last step quits or exits so that run returns its status.
 */
#include <gtest/gtest.h>

#include <thread>

#include "bridge/resource_table.h"
#include "platform/headless/headless_platform.h"
#include "shell/app_builder.h"
#include "shell/setup.h"
#include "update/pending_update.h"
#include "test_services.h"

namespace lindevaart::shell {
namespace {

using platform::headless::HeadlessPlatform;
using testing::Journal;
using testing::RecordingService;

// The registry indexes and counts below derive from these nine names and the five in RunNames.
const std::vector<std::string> BuiltinNames{"path",  "event",     "window", "webview",
                                            "app",   "resources", "image",  "menu",
                                            "__ZELTO_CHANNEL__"};
const std::vector<std::string> RunNames{"single-instance", "deep-link", "opener", "dialog", "fs"};

class AppTest : public ::testing::Test {
 protected:
  // The description `run` makes, with recording stand-ins for every service.
  AppBuilder describe(std::string failing = "") {
    // Built-in services come from a factory given the App; run services are registered one by one,
    // and the one named by failing refuses initialisation.
    AppBuilder builder;
    builder.builtin_services([this](App&) {
      std::vector<std::unique_ptr<bridge::Service>> list;
      for (const auto& name : BuiltinNames)
        list.push_back(std::make_unique<RecordingService>(name, journal));
      return list;
    });
    for (const auto& name : RunNames)
      builder.service(std::make_unique<RecordingService>(name, journal, name == failing));
    builder.on_menu_event([this](App&, const std::string& id) { journal->add("menu-event " + id); });
    // Setup logs whether the main window exists yet, then runs the real setup with a recording
    // updater and a check that does nothing.
    builder.setup([this](App& app) -> Result<void> {
      journal->add(std::string("setup, main window ") + (app.window("main") ? "made" : "missing"));
      // A recording "updater" and no check on the network.
      UpdateSetup update;
      update.make_service = [this] { return std::make_unique<RecordingService>("updater", journal); };
      update.check = [](App&, std::shared_ptr<UpdateMenuItem>) {};
      return setup_application_with(app, update);
    });
    return builder;
  }

  std::unique_ptr<ShellApp> build(std::string failing = "") {
    // A failed build stores its message in error and returns nullptr.
    auto made = describe(std::move(failing)).build(platform, config::create_context().value());
    if (!made) {
      error = made.error().message;
      return nullptr;
    }
    return std::move(*made);
  }

  // Matches by substring, so a word picks up every line that contains it anywhere.
  std::vector<std::string> lines_with(std::string_view word) {
    std::vector<std::string> out;
    for (auto& line : journal->snapshot())
      if (line.find(word) != std::string::npos) out.push_back(line);
    return out;
  }

  HeadlessPlatform platform;
  std::shared_ptr<Journal> journal = std::make_shared<Journal>();
  std::string error;
};

TEST_F(AppTest, ServicesAreInitialisedInRegistrationOrderWithTheirSettings) {
  auto app = build();
  ASSERT_TRUE(app) << error;
  std::vector<std::string> expected;
  for (const auto& name : BuiltinNames) expected.push_back(name + " init");
  expected.push_back("single-instance init");
  // deep-link's init line carries its settings from the default context.
  expected.push_back(R"(deep-link init {"desktop":{"schemes":["lindevaart"]}})");
  for (const auto& name : {"opener", "dialog", "fs"}) expected.push_back(name + std::string(" init"));
  EXPECT_EQ(journal->snapshot(), expected);
  // Nothing of setup happens during the build.
  EXPECT_EQ(platform.windows().size(), 0u);
  EXPECT_FALSE(app->setup_done());
  // The stock menu bar is in place until setup.
  ASSERT_FALSE(platform.menu_bar().empty());
  EXPECT_EQ(platform.menu_bar()[1].title, "Edit");

  // Nine built-ins and five run services make 14 entries, with path first and single-instance at
  // index 9, straight after the built-ins.
  std::vector<std::string> registry;
  app->services().each([&](bridge::Service& s) { registry.emplace_back(s.name()); });
  ASSERT_EQ(registry.size(), BuiltinNames.size() + RunNames.size());
  EXPECT_EQ(registry.front(), "path");
  EXPECT_EQ(registry[BuiltinNames.size()], "single-instance");
}

TEST_F(AppTest, AFailingServiceEndsTheBuildBeforeLaterServices) {
  // opener refuses, so the build stops there with a message naming it, and dialog and fs after it
  // are never initialised.
  EXPECT_FALSE(build("opener"));
  EXPECT_EQ(error, "failed to initialise service `opener`: refused");
  EXPECT_TRUE(lines_with("dialog").empty());
  EXPECT_TRUE(lines_with("fs").empty());
  // A second service of a taken name is refused too.
  auto app = build();
  ASSERT_TRUE(app);
  EXPECT_FALSE(app->register_service(std::make_unique<RecordingService>("fs", journal)));
}

TEST_F(AppTest, SetupRunsOnceWhenTheLoopIsReadyAfterTheMainWindowThenQuitEndsWithExitEvents) {
  auto app = build();
  ASSERT_TRUE(app);
  platform.post([&] {
    // The second ready (should a backend deliver one) must not set up again.
    app->on_ready();
    platform.click_standard_item(platform::StandardItem::Quit);
  });
  // run returns the exit status, 0 after Quit.
  EXPECT_EQ(app->run(), 0);
  EXPECT_EQ(lines_with("setup").size(), 1u);
  EXPECT_EQ(lines_with("setup").front(), "setup, main window made");
  // The setup step registered "updater" last and put an empty PendingUpdate.
  std::string last;
  app->services().each([&](bridge::Service& s) { last = s.name(); });
  EXPECT_EQ(last, "updater");
  // setup_application_with leaves an empty PendingUpdate in the state registry.
  ASSERT_NE(app->state().get<update::PendingUpdate>(), nullptr);
  EXPECT_FALSE(app->state().get<update::PendingUpdate>()->take().has_value());
  // The ready event reaches every service after setup, the exit event every
  // service once, in registration order.
  auto ready = lines_with(" ready"), exit = lines_with(" exit");
  // 14 registered services plus the updater from setup give 15 ready and 15 exit lines, with exit
  // going from path to updater in registration order.
  ASSERT_EQ(ready.size(), BuiltinNames.size() + RunNames.size() + 1);
  ASSERT_EQ(exit.size(), ready.size());
  EXPECT_EQ(exit.front(), "path exit");
  EXPECT_EQ(exit.back(), "updater exit");
  const auto all = journal->snapshot();
  // Iterators into one snapshot compare by position, so the setup line must come before path's
  // ready line.
  EXPECT_LT(std::ranges::find(all, "setup, main window made"), std::ranges::find(all, "path ready"));
}

TEST_F(AppTest, ClosingTheLastWindowQuitsWithStatusZeroAfterExitHandling) {
  auto app = build();
  ASSERT_TRUE(app);
  std::shared_ptr<bridge::ResourceTable> table;
  platform.post([&] {
    // Two requests for main return the same table while the window lives. A resource is added so
    // that the table is not empty when the window closes.
    table = app->resources("main");
    EXPECT_EQ(app->resources("main"), table);
    table->add(std::make_shared<bridge::Resource>());
    // The close is posted again so it runs only after this task has finished with the table.
    platform.post([&] { platform.click_standard_item(platform::StandardItem::CloseWindow); });
  });
  // Closing the only window ends run with status 0, after exit has reached all 15 services.
  EXPECT_EQ(app->run(), 0);
  EXPECT_EQ(platform.windows().size(), 0u);
  EXPECT_EQ(lines_with(" exit").size(), BuiltinNames.size() + RunNames.size() + 1);
  // The window's resource table went with it.
  EXPECT_NE(app->resources("main"), table);
}

TEST_F(AppTest, OnlyTheEnabledUpdateItemReachesTheMenuEventHandler) {
  auto app = build();
  ASSERT_TRUE(app);
  platform.post([&] {
    platform.click_menu_item("restart-to-update");  // disabled after setup
    // The About item does not reach the menu-event handler.
    platform.click_standard_item(platform::StandardItem::About);
    platform.post([&] {
      // Once enabled, the click reaches the handler, giving the only menu-event line expected.
      platform.set_menu_item_enabled("restart-to-update", true);
      platform.click_menu_item("restart-to-update");
      platform.post([&] { app->exit(0); });
    });
  });
  EXPECT_EQ(app->run(), 0);
  EXPECT_EQ(lines_with("menu-event"), std::vector<std::string>{"menu-event restart-to-update"});
}

TEST_F(AppTest, OpenUrlRequestsReachEveryServiceParsedAndInOrder) {
  auto app = build();
  ASSERT_TRUE(app);
  platform.post([&] {
    // Texts that do not parse are dropped; the others are serialised anew.
    platform.deliver_open_urls({"lindevaart://a", "not a url", "LINDEVAART://b/x/../c"});
    platform.post([&] { app->exit(0); });
  });
  EXPECT_EQ(app->run(), 0);
  auto opened = lines_with("open-urls");
  ASSERT_EQ(opened.size(), BuiltinNames.size() + RunNames.size() + 1);
  EXPECT_EQ(opened[BuiltinNames.size() + 1], "deep-link open-urls lindevaart://a lindevaart://b/c");
}

TEST_F(AppTest, SecondInstanceHandlerBringsTheMainWindowForwardOnTheMainThread) {
  auto app = build();
  ASSERT_TRUE(app);
  platform.post([&] {
    // The helper is called from a separate thread that is joined at once. The focus lands on the
    // loop thread, so the count is checked in the following post.
    std::thread([&] { focus_main_window(*app); }).join();  // as from a runtime worker
    platform.post([&] {
      EXPECT_EQ(platform.headless_window("main")->focus_count(), 1);
      platform.headless_window("main")->minimize();
      std::thread([&] { focus_main_window(*app); }).join();
      platform.post([&] {
        // A minimised window stays minimised.
        EXPECT_EQ(platform.headless_window("main")->focus_count(), 1);
        EXPECT_TRUE(platform.headless_window("main")->is_minimized());
        app->exit(0);
      });
    });
  });
  EXPECT_EQ(app->run(), 0);
}

// put stores a value only when none of its type is there and reports whether it did, while emplace
// default-constructs one. get returns the stored shared_ptr, so a change through it shows in
// first, and each type keeps its own slot.
TEST(StateRegistry, KeepsOneValuePerTypeForItsLife) {
  struct Pending { int slot = 0; };
  struct Other { int slot = 0; };
  StateRegistry registry;
  EXPECT_EQ(registry.get<Pending>(), nullptr);
  auto first = std::make_shared<Pending>();
  EXPECT_TRUE(registry.put(first));
  EXPECT_FALSE(registry.put(std::make_shared<Pending>()));  // the first one stays
  EXPECT_TRUE(registry.emplace<Other>());
  EXPECT_EQ(registry.get<Pending>(), first);
  registry.get<Pending>()->slot = 7;
  EXPECT_EQ(first->slot, 7);
  EXPECT_NE(static_cast<void*>(registry.get<Other>().get()), static_cast<void*>(first.get()));
}

}  // namespace
}  // namespace lindevaart::shell

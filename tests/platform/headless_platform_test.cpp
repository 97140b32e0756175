/*
 * Drives HeadlessPlatform, a platform without a display, through its event loop. Tests queue work
 * with post, and run(sink) reports ready, runs the queued work, and ends with exit events that
 * RecordingSink records in order. Web views come from create_window with the main_window
 * description. Scheme requests, scripts, menus, launch arguments, policy callbacks, window sizes
 * and save dialogs are exercised against them. pump and pump_until turn the loop by hand where run
 * is not used.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/headless/headless_platform.h"
#include "shell/runtime.h"

namespace lindevaart::platform::headless {
namespace {

// Records what the loop delivers, in order.
struct RecordingSink : EventSink {
  std::vector<std::string> events;
  // Number of exit requests still to refuse.
  int prevent_exits = 0;
  void on_ready() override { events.push_back("ready"); }
  void on_open_urls(std::vector<std::string> urls) override {
    std::string line = "open";
    for (auto& u : urls) line += " " + u;
    events.push_back(line);
  }
  void on_menu_event(const std::string& id) override { events.push_back("menu " + id); }
  void on_window_destroyed(const std::string& label) override {
    events.push_back("destroyed " + label);
  }
  bool on_exit_requested(int code) override {
    events.push_back("exit-requested " + std::to_string(code));
    // Post-decrement trace with prevent_exits at 1: the first call compares 1 > 0, refuses the
    // exit and leaves 0, and the next call returns false so the exit goes ahead.
    return prevent_exits-- > 0;
  }
  void on_exit(int code) override { events.push_back("exit " + std::to_string(code)); }
};

WindowOptions main_window() {
  WindowOptions w;
  w.label = "main";
  w.content_size = {1280, 832};
  // Minimum size that the resize test clamps to: 100×100 becomes 420×600.
  w.min_width = 420;
  w.min_height = 600;
  return w;
}

class HeadlessTest : public ::testing::Test {
 protected:
  // Looks the view up by the label "main", which main_window always uses.
  HeadlessWebView& make_webview(WebViewOptions options) {
    auto made = platform.create_window(main_window(), std::move(options));
    EXPECT_TRUE(made.has_value());
    return *platform.webview("main");
  }
  HeadlessPlatform platform;
};

TEST_F(HeadlessTest, SchemeRequestsReachTheHandlerOnTheMainThreadAndAreAnsweredOnce) {
  std::atomic<bool> handled_on_main{false};
  WebViewOptions options;
  options.scheme_handlers.emplace_back(
      "ipc", [&](WebView&, SchemeRequest request, std::shared_ptr<SchemeResponder> responder) {
        handled_on_main = platform.is_main_thread();
        // Returning without answering drops the responder, and the request then reports status
        // 500.
        if (request.url.ends_with("/drop")) return;  // dropped unanswered
        // Answered later from a runtime worker, twice: the second is ignored.
        shell::spawn([request, responder] {
          responder->respond({.status = 200, .body = request.body});
          responder->respond({.status = 201});
        });
      });
  HeadlessWebView& view = make_webview(std::move(options));

  // The scheme matches case-insensitively: "IPC" reaches the handler registered for "ipc".
  auto answer = view.request({.url = "IPC://localhost/x", .method = "POST", .body = {1, 2}});
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(handled_on_main);
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, (Bytes{1, 2}));

  EXPECT_EQ(view.request({.url = "ipc://localhost/drop"})->status, 500);
  // No handler is registered for this scheme, which gives status 0.
  EXPECT_EQ(view.request({.url = "zelto://localhost/"})->status, 0);

  // From another thread the handler still runs on the main thread.
  handled_on_main = false;
  std::future<SchemeResponse> later;
  // From a non-main thread the request only returns a future. The handler runs when the loop
  // turns, so pump_until turns it until the future is ready.
  std::thread([&] { later = view.send_scheme_request(SchemeRequest{.url = "ipc://localhost/y"}); })
      .join();
  ASSERT_TRUE(platform.pump_until([&] { return later.wait_for(0s) == std::future_status::ready; }));
  EXPECT_EQ(later.get().status, 200);
  EXPECT_TRUE(handled_on_main);
}

TEST_F(HeadlessTest, EvaluatedScriptsAreRecordedFromAnyThreadAndWaitedFor) {
  HeadlessWebView& view = make_webview({});
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) view.evaluate_script("s" + std::to_string(i));
  });
  // Waits for the last script the worker sends. After the join, all 50 are recorded in call order,
  // starting with "s0".
  auto found = view.wait_for_script([](const std::string& s) { return s == "s49"; });
  worker.join();
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(view.evaluated_scripts().size(), 50u);
  EXPECT_EQ(view.evaluated_scripts().front(), "s0");
  // With the 20 ms timeout and no match, the wait returns an empty result.
  EXPECT_FALSE(view.wait_for_script([](const std::string& s) { return s == "never"; }, 20ms));
}

// The worker is started from inside the running loop. Its post_and_wait blocks until the loop runs
// the lambda and returns true. exit(3) from the worker then ends run with code 3.
TEST_F(HeadlessTest, PostAndWaitRunsOnTheLoopAndFailsOnceItEnded) {
  RecordingSink sink;
  std::atomic<int> answered{-1};
  std::thread worker;
  platform.post([&] {
    worker = std::thread([&] {
      std::thread::id ran_on;
      const bool ok = platform.post_and_wait([&] { ran_on = std::this_thread::get_id(); });
      // Answered is 1 only if the call succeeded and the lambda ran on a thread other than the
      // worker's.
      answered = ok && ran_on != std::this_thread::get_id() ? 1 : 0;
      platform.exit(3);
    });
  });
  EXPECT_EQ(platform.run(sink), 3);
  worker.join();
  EXPECT_EQ(answered, 1);
  // Once the loop has ended, post_and_wait returns false instead of blocking.
  EXPECT_FALSE(platform.post_and_wait([] {}));
  EXPECT_EQ(sink.events.front(), "ready");
  EXPECT_EQ(sink.events.back(), "exit 3");
}

TEST_F(HeadlessTest, ExitCanBePreventedAndWindowsReportTheirDestruction) {
  RecordingSink sink;
  sink.prevent_exits = 1;
  make_webview({});
  platform.post([&] {
    // The first exit request is refused by the sink. The two posts below then run in order: the
    // close gives "destroyed main", and the second exit passes, giving "exit-requested 0" and
    // "exit 0".
    platform.exit(0);                         // prevented
    platform.post([&] { platform.window("main")->close(); });
    platform.post([&] { platform.exit(0); });  // allowed
  });
  EXPECT_EQ(platform.run(sink), 0);
  const std::vector<std::string> expected{"ready", "exit-requested 0", "destroyed main",
                                          "exit-requested 0", "exit 0"};
  EXPECT_EQ(sink.events, expected);
  // The closed window can no longer be looked up.
  EXPECT_EQ(platform.window("main"), nullptr);
}

TEST_F(HeadlessTest, MenuClicksReachTheSinkOnlyForEnabledItemsOfTheApplication) {
  RecordingSink sink;
  make_webview({});
  // "update" starts disabled.
  ASSERT_TRUE(platform
                  .set_menu_bar({{"App", {StandardItem::Quit, CustomItem{"update", "U", false}}},
                                 {"Edit", {StandardItem::Copy}}})
                  .has_value());
  // A menu bar with two items sharing the id "x" is rejected.
  EXPECT_FALSE(platform.set_menu_bar({{"A", {CustomItem{"x"}, CustomItem{"x"}}}}).has_value());
  platform.post([&] {
    platform.click_menu_item("update");  // disabled: ignored
    platform.post([&] {
      // The enable happens from another thread and applies before the click below, so only that
      // click reaches the sink.
      std::thread([&] { platform.set_menu_item_enabled("update", true); }).join();
      platform.set_menu_item_label("update", "Herstarten");
      platform.click_menu_item("update");
      platform.click_menu_item("unknown");
      platform.click_standard_item(StandardItem::Copy);
      platform.click_standard_item(StandardItem::Paste);  // not in the menu bar
      // Of these clicks only "update" and Quit reach the sink. Copy becomes an edit command on the
      // web view, and the unknown id and the Paste item outside the menu bar are ignored. Quit
      // leads to an exit request with code 0.
      platform.click_standard_item(StandardItem::Quit);
    });
  });
  EXPECT_EQ(platform.run(sink), 0);
  const std::vector<std::string> expected{"ready", "menu update", "exit-requested 0", "exit 0"};
  EXPECT_EQ(sink.events, expected);
  EXPECT_EQ(platform.menu_item("update")->label, "Herstarten");
  EXPECT_EQ(platform.webview("main")->edit_commands(),
            std::vector<WebView::EditCommand>{WebView::EditCommand::Copy});
}

TEST_F(HeadlessTest, LaunchArgumentsOfDeclaredSchemesBecomeOpenUrlEventsAfterReady) {
  RecordingSink sink;
  // Only arguments of the declared scheme survive. "--x" and the https link are dropped, and the
  // remaining link is delivered after ready.
  platform.set_launch_arguments({"--x", "lindevaart://a", "https://b"});
  platform.declare_url_schemes({"lindevaart"});
  platform.post([&] {
    // Arguments handed in later from another thread arrive as one open event holding both links.
    std::thread([&] { platform.handle_launch_arguments({"lindevaart://c", "lindevaart://d"}); })
        .join();
    platform.post([&] { platform.exit(0); });
  });
  EXPECT_EQ(platform.run(sink), 0);
  const std::vector<std::string> expected{"ready", "open lindevaart://a",
                                          "open lindevaart://c lindevaart://d",
                                          "exit-requested 0", "exit 0"};
  EXPECT_EQ(sink.events, expected);
}

TEST_F(HeadlessTest, PolicyAnswersAndSizeBounds) {
  WebViewOptions options;
  // Navigation is allowed unless the URL ends in "/no".
  options.policy.allow_navigation = [](const std::string& url) { return !url.ends_with("/no"); };
  options.policy.allow_media = [](MediaKind) { return true; };
  int loads = 0;
  options.on_load_finished = [&](WebView&) { ++loads; };
  HeadlessWebView& view = make_webview(std::move(options));
  // One pump finishes the initial load, so on_load_finished runs once.
  platform.pump();
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(view.navigate("https://other.example/yes"));
  EXPECT_FALSE(view.navigate("https://other.example/no"));
  // The refused navigation leaves the URL of the allowed one.
  EXPECT_EQ(view.current_url(), "https://other.example/yes");
  EXPECT_FALSE(view.request_new_window("https://x"));  // no policy: refused
  EXPECT_FALSE(view.request_download("https://x"));
  // Without a policy, file input answers Cancel, while media is allowed by the policy set above.
  EXPECT_EQ(view.request_file_input({}), FileInputAnswer::Cancel);
  EXPECT_TRUE(view.request_media(MediaKind::Microphone));

  HeadlessWindow& window = *platform.headless_window("main");
  window.resize({100, 100});
  // The resize below the minimum is clamped to 420×600. The larger size is kept as given, as no
  // maximum is set.
  EXPECT_EQ(window.content_size(), (Size{420, 600}));
  window.resize({5000, 4000});
  EXPECT_EQ(window.content_size(), (Size{5000, 4000}));
}

TEST_F(HeadlessTest, SaveDialogAnswersFromTheLoopWithTheScriptedPath) {
  make_webview({});
  platform.set_save_dialog_answer("/tmp/out.txt");
  std::optional<std::optional<std::string>> chosen;
  platform.show_save_dialog(platform.window("main"), {.file_name = "a.txt"},
                            [&](std::optional<std::string> path) { chosen = path; });
  // The scripted answer is delivered only when the loop turns, so pump_until waits for the
  // callback.
  EXPECT_FALSE(chosen.has_value());  // not before the loop runs
  ASSERT_TRUE(platform.pump_until([&] { return chosen.has_value(); }));
  EXPECT_EQ(*chosen, "/tmp/out.txt");
  ASSERT_EQ(platform.save_dialogs().size(), 1u);
  // Each shown dialog is recorded with its parent's label and its options.
  EXPECT_EQ(platform.save_dialogs()[0].parent_label, "main");
  EXPECT_EQ(platform.save_dialogs()[0].options.file_name, "a.txt");
}

}  // namespace
}  // namespace lindevaart::platform::headless

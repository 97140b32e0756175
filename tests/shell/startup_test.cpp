/*
 * Exercises the shell's start-up and shut-down paths: the exit status and exact standard-error
 * line for each kind of failure, an ordinary quit, a restart, and context creation on its own
 * named thread. Failures end the process, so they run as death tests whose child output must match
 * a whole line exactly. A LoudService writes marker lines to standard error, and the expected
 * output shows which hooks ran and in what order. `description` builds each application from no
 * built-in services, one LoudService and a setup step, and run_application starts it with a
 * platform factory, usually one that yields a HeadlessPlatform.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <stdexcept>
#include <thread>

#include "platform/headless/headless_platform.h"
#include "shell/context_thread.h"
#include "shell/run.h"
#include "test_services.h"

namespace lindevaart::shell {
namespace {

using ::testing::ExitedWithCode;
using ::testing::StrEq;
using platform::headless::HeadlessPlatform;

// A service that says on standard error when it sees the exit event or is
// told that the application starts anew.
class LoudService final : public bridge::Service {
 public:
  explicit LoudService(bool fail = false) : m_fail(fail) {}
  std::string_view name() const override { return "loud"; }
  // Fails with "refused" when constructed to; otherwise it writes a line if the headless platform
  // is already connected, so any output comparison catches a display opened before the services
  // started.
  Result<void> initialise(App& app, const bridge::Json*) override {
    if (m_fail) return fail("refused");
    // Services start before the display is opened (a second instance hands
    // over without touching it).
    if (auto* headless = dynamic_cast<HeadlessPlatform*>(&app.platform()); headless && headless->is_connected())
      std::fputs("connected before the services\n", stderr);
    return {};
  }
  // Only Exit events print, so the captured output tells whether the exit event reached this
  // service.
  void on_run_event(App&, const bridge::RunEvent& event) override {
    if (event.kind == bridge::RunEventKind::Exit) std::fputs("loud saw exit\n", stderr);
  }
  void before_restart(App&) override { std::fputs("loud stops serving\n", stderr); }

 private:
  bool m_fail;
};

// The built-in service factory returns an empty list, leaving LoudService as the only service;
// `setup` may be empty, as in several tests below.
AppBuilder description(SetupStep setup, bool failing_service = false) {
  AppBuilder builder;
  builder.builtin_services([](App&) { return std::vector<std::unique_ptr<bridge::Service>>{}; });
  builder.service(std::make_unique<LoudService>(failing_service));
  builder.setup(std::move(setup));
  return builder;
}

// Each call of the returned factory makes a new headless platform that connects successfully.
PlatformFactory headless() {
  return [] { return Result<std::unique_ptr<platform::Platform>>(std::make_unique<HeadlessPlatform>()); };
}

Result<config::ShellContext> failing_context() { return fail("broken"); }

// Set by the restart test's platform factory so the relauncher, which takes no arguments, can
// inspect the platform that ran.
platform::Platform* current_platform = nullptr;

// Other tests of this binary start threads; the child re-runs the binary
// instead of forking a threaded process.
class StartupDeathTest : public ::testing::Test {
 protected:
  // The threadsafe style makes the child re-execute the test binary up to this test instead of
  // forking a process that may already have threads.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StartupDeathTest, AFailingContextCreationEndsWith101AndTheExactLine) {
  // The same exit code and exact line are expected whether creation returns an error or throws.
  const char* line = "the generated Zelto `Context` panicked during creation\n";
  // Through the path `run` takes, on the real window shell.
  EXPECT_EXIT(run_with(&failing_context), ExitedWithCode(101), StrEq(line));
  EXPECT_EXIT(run_with([]() -> Result<config::ShellContext> { throw std::runtime_error("x"); }),
              ExitedWithCode(101), StrEq(line));
}

TEST_F(StartupDeathTest, BuildFailuresEndWith101AndTheirDescription) {
  // An empty setup and a failing service: the failure is reported while building, before any setup
  // step runs.
  EXPECT_EXIT((void)run_application(description({}, true), &config::create_context, headless()),
              ExitedWithCode(101),
              StrEq("error while running zelto application: failed to initialise service "
                    "`loud`: refused\n"));
  // Should the loop run anyway, it ends at once with status 0.
  auto quit = [](App& app) -> Result<void> {
    app.exit(0);
    return {};
  };
  // The platform's connect fails with "no display"; that failure is reported with code 101 even
  // though the setup step would end the loop at once.
  EXPECT_EXIT((void)run_application(description(quit), &config::create_context,
                                    [] {
                                      auto made = std::make_unique<HeadlessPlatform>();
                                      made->set_connect_result(fail("no display"));
                                      return Result<std::unique_ptr<platform::Platform>>(std::move(made));
                                    }),
              ExitedWithCode(101), StrEq("error while running zelto application: no display\n"));
}

TEST_F(StartupDeathTest, SetupFailuresEndWith101WithoutExitHandling) {
  EXPECT_EXIT((void)run_application(description([](App&) -> Result<void> { return fail("boom"); }),
                                    &config::create_context, headless()),
              ExitedWithCode(101),
              StrEq("Failed to setup app: error encountered during setup hook: boom\n"));
  auto two_mains = []() -> Result<config::ShellContext> {
    auto context = config::create_context();
    // Copying the first window gives two windows labelled main, which setup refuses.
    context->config.windows.push_back(context->config.windows.front());
    return context;
  };
  EXPECT_EXIT((void)run_application(description({}), two_mains, headless()), ExitedWithCode(101),
              StrEq("Failed to setup app: a window labelled main exists\n"));
}

TEST_F(StartupDeathTest, RestartEndsWithZeroWithoutExitEvents) {
  auto restart = [](App& app) -> Result<void> {
    // The restart is posted to the platform loop so it runs once the loop is running, not inside
    // the setup hook.
    app.platform().post([&app] { app.restart(); });
    return {};
  };
  // Services stop serving other processes first; the relaunch comes after
  // the windows are gone, and no service sees an exit event.
  auto described = description(restart);
  // The relauncher records whether any windows remain when it runs; the expected output requires
  // "loud stops serving" before "relaunched" and no "loud saw exit".
  described.relauncher([] {
    auto* platform = dynamic_cast<HeadlessPlatform*>(current_platform);
    std::fputs(platform && platform->windows().empty() ? "relaunched\n" : "windows left\n", stderr);
  });
  EXPECT_EXIT((void)run_application(std::move(described), &config::create_context,
                                    [] {
                                      auto made = std::make_unique<HeadlessPlatform>();
                                      current_platform = made.get();
                                      return Result<std::unique_ptr<platform::Platform>>(std::move(made));
                                    }),
              ExitedWithCode(0), StrEq("loud stops serving\nrelaunched\n"));
}

// Not a death test: the application runs in this process with standard error captured, so the
// returned status can be checked directly.
TEST(Startup, AnOrdinaryQuitReturnsZeroAfterEveryServiceSawTheExit) {
  ::testing::internal::CaptureStderr();
  auto quit = [](App& app) -> Result<void> {
    app.exit(0);
    return {};
  };
  const int code = run_application(description(quit), &config::create_context, headless());
  EXPECT_EQ(code, 0);
  // Exactly one line: the single service saw the exit, and the display was not connected before
  // the services.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "loud saw exit\n");
}

TEST(Startup, ContextCreationRunsOnItsOwnThreadWithAnEightMebibyteStack) {
  const auto caller = std::this_thread::get_id();
  std::string name;
  std::size_t stack = 0;
  bool other_thread = false;
  // The pthread calls inside the callable describe the thread that create_context_on_thread runs
  // it on.
  auto context = create_context_on_thread([&]() -> Result<config::ShellContext> {
    // Linux thread names hold at most 15 characters plus the terminator, which is why the expected
    // name is compared against the first 15 characters of ContextThreadName.
    char buffer[16] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    other_thread = std::this_thread::get_id() != caller;
    return config::create_context();
  });
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(name, "generated zelto");
  EXPECT_EQ(std::string(ContextThreadName).substr(0, 15), name);
  // At least rather than equal, since the reported stack size can be larger than the size
  // requested.
  EXPECT_GE(stack, 8u * 1024 * 1024);
  EXPECT_EQ(context.config.product_name, "Lindevaart");
}

}  // namespace
}  // namespace lindevaart::shell

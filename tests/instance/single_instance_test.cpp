// The "single-instance" service in a small application: the first instance
// listens and calls the application's handler; a second one hands over and
// ends with status 0; failures only leave records.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "instance/deep_link.h"
#include "instance/guard.h"
#include "instance/single_instance.h"
#include "support/log.h"
#include "test_app.h"

namespace lindevaart::instance {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::TestApp;

// Collects every call of the handler under the mutex. The handler runs on a thread other than the
// test's, so tests block in wait_for instead of reading calls at once.
struct Received {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::vector<std::string>, std::string>> calls;

  // The lambda captures this, so the Received must outlive every service given the handler. The
  // fixture's TestApps are locals of each test and end before this member does.
  SecondInstanceHandler handler() {
    return [this](shell::App&, std::vector<std::string> arguments, std::string directory) {
      std::lock_guard lock(mutex);
      calls.emplace_back(std::move(arguments), std::move(directory));
      changed.notify_all();
    };
  }
  bool wait_for(std::size_t count) {
    std::unique_lock lock(mutex);
    // Returns false after 10 seconds, so an ASSERT fails instead of the test hanging.
    return changed.wait_for(lock, 10s, [&] { return calls.size() >= count; });
  }
};

// Replaces the log sink for its lifetime and keeps each record as its level plus "source|message".
// The destructor puts back an empty sink.
struct Records {
  std::mutex mutex;
  std::vector<std::pair<log::Level, std::string>> records;
  Records() {
    log::set_sink([this](const log::Record& record) {
      std::lock_guard lock(mutex);
      records.emplace_back(record.level, std::string(record.source) + "|" +
                                             std::string(record.message));
    });
  }
  ~Records() { log::set_sink({}); }
  // Returns a copy under the lock, because the logger may still be writing from another thread.
  std::vector<std::pair<log::Level, std::string>> taken() {
    std::lock_guard lock(mutex);
    return records;
  }
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  // The pid in the identifier gives concurrent test processes different socket paths. Removing the
  // path first keeps a leftover from an earlier run from meeting the new instance.
  SingleInstanceTest()
      : m_identifier("nl.lindevaart.test-" + std::to_string(::getpid())),
        m_path(socket_path(m_identifier)) {
    std::filesystem::remove_all(m_path);
  }
  ~SingleInstanceTest() override { std::filesystem::remove_all(m_path); }

  // Delivering an Exit run event ends the app. The first-instance test shows that the socket file
  // is gone afterwards.
  void exit(TestApp& app) { app.deliver({bridge::RunEventKind::Exit, {}}); }

  std::string m_identifier;
  std::string m_path;
  Received m_received;
};

TEST_F(SingleInstanceTest, PathReplacesHyphensToo) {
  EXPECT_EQ(m_path, "/tmp/nl_lindevaart_test_" + std::to_string(::getpid()) + "_si.sock");
}

TEST_F(SingleInstanceTest, FirstInstanceHandsEachLaunchToTheHandlerAndItsLinksToThePlatform) {
  TestApp app(m_identifier);
  // Declares only the "lindevaart" scheme, so of the three handed-over arguments only the link
  // becomes a deep-link event.
  app.set_service_settings("deep-link", {{"desktop", {{"schemes", {"lindevaart"}}}}});
  app.add(make_single_instance_service(m_received.handler()));
  app.add(make_deep_link_service());
  // The socket already exists once the service is added, before anything else runs.
  ASSERT_TRUE(std::filesystem::is_socket(m_path));

  // hand_over plays the second instance: it sends an encoded message to the socket path and
  // reports the outcome.
  ASSERT_EQ(hand_over(m_path, encode_handover("/home/ann", {"/usr/bin/lindevaart",
                                                            "lindevaart://doc/1", "-v"}))
                .outcome,
            ProbeOutcome::HandedOver);
  ASSERT_TRUE(m_received.wait_for(1));
  EXPECT_EQ(m_received.calls[0].first,
            (std::vector<std::string>{"/usr/bin/lindevaart", "lindevaart://doc/1", "-v"}));
  EXPECT_EQ(m_received.calls[0].second, "/home/ann");
  // The link among the arguments reaches the page as an open-URL event.
  ASSERT_TRUE(app.wait_for_emits(1));
  EXPECT_EQ(app.emitted()[0].name, "deep-link://new-url");
  EXPECT_EQ(app.emitted()[0].payload, bridge::Json({"lindevaart://doc/1"}));

  exit(app);
  EXPECT_FALSE(std::filesystem::exists(m_path));
}

TEST_F(SingleInstanceTest, SecondInstanceEndsWithStatusZero) {
  TestApp app(m_identifier);
  app.add(make_single_instance_service(m_received.handler()));
  // The "fast" style forks and runs the statement in the child. The child therefore finds the
  // parent's listener in place and shares its current directory.
  GTEST_FLAG_SET(death_test_style, "fast");
  // The child's single-instance service finds the socket taken, hands over, and ends the child
  // with status 0. Reaching _Exit(3) would give a different code and fail the expectation.
  EXPECT_EXIT(
      {
        TestApp second(m_identifier);
        second.add(make_single_instance_service({}));
        std::_Exit(3);  // not reached: the hand-over ends the process
      },
      ::testing::ExitedWithCode(0), "");
  ASSERT_TRUE(m_received.wait_for(1));
  EXPECT_FALSE(m_received.calls[0].first.empty());
  // The directory handed over is the child's working directory, which equals the parent's because
  // the child is a fork.
  EXPECT_EQ(m_received.calls[0].second, std::filesystem::current_path().string());
  // The second instance left the socket of the first alone.
  EXPECT_TRUE(std::filesystem::is_socket(m_path));
  exit(app);
}

TEST_F(SingleInstanceTest, ASocketOfAnotherUserLeavesThisInstanceUnguarded) {
  // chown to another user needs root, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  Records records;
  {
    auto foreign = Listener::bind(m_path);
    ASSERT_TRUE(foreign);
    // The bound listener at the path now belongs to another uid. The service's notify attempt then
    // fails with "Permission denied", is logged at Debug level, and the process continues.
    ASSERT_EQ(::chown(m_path.c_str(), 65534, 65534), 0);
    TestApp app(m_identifier);
    app.add(make_single_instance_service(m_received.handler()));  // does not end the process
    struct stat status {};
    ASSERT_EQ(::lstat(m_path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u) << "the other user's socket is left alone";
    exit(app);
  }
  // Records are read after the scope closes, so everything logged during the app's lifetime is
  // included.
  const auto taken = records.taken();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].first, log::Level::Debug);
  EXPECT_EQ(taken[0].second,
            "app_lib|single_instance failed to notify - launching normally: Permission denied");
}

TEST_F(SingleInstanceTest, AFailedBindLeavesAnErrorRecordAndTheApplicationRuns) {
  Records records;
  // A directory at the socket path makes the bind fail with "Address already in use". The service
  // logs at Error level and the application still runs.
  std::filesystem::create_directory(m_path);  // nobody listens, and it cannot be removed
  {
    TestApp app(m_identifier);
    app.add(make_single_instance_service(m_received.handler()));
    exit(app);
  }
  const auto taken = records.taken();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].first, log::Level::Error);
  EXPECT_EQ(taken[0].second,
            "app_lib|single_instance failed to listen to other processes - launching normally: "
            "Address already in use");
}

TEST_F(SingleInstanceTest, ABadMessageLeavesADebugRecordAndTheNextOneIsServed) {
  Records records;
  TestApp app(m_identifier);
  app.add(make_single_instance_service(m_received.handler()));
  // The sender reports HandedOver even for the bad message, because the UTF-8 check happens on the
  // receiving side.
  ASSERT_EQ(hand_over(m_path, "/w\0\0\xc3"s).outcome, ProbeOutcome::HandedOver);
  ASSERT_EQ(hand_over(m_path, "/w\0\0ok"s).outcome, ProbeOutcome::HandedOver);
  ASSERT_TRUE(m_received.wait_for(1));
  // Only the second message reached the handler. The first was dropped with a Debug record, and
  // the listener went on serving.
  EXPECT_EQ(m_received.calls.size(), 1u);
  exit(app);
  const auto taken = records.taken();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].first, log::Level::Debug);
  EXPECT_EQ(taken[0].second,
            "app_lib|single_instance failed to be notified: stream did not contain valid UTF-8");
}

}  // namespace
}  // namespace lindevaart::instance

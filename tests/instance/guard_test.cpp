// The socket of the single-instance guard, on paths of the test's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "instance/guard.h"

extern char** environ;

namespace lindevaart::instance {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

constexpr uid_t Nobody = 65534;

// A listener served on a thread of its own, with what it received.
class Served {
 public:
  explicit Served(const std::string& path, std::chrono::milliseconds timeout = 300ms) {
    auto bound = Listener::bind(path, timeout);
    EXPECT_TRUE(bound) << (bound ? "" : bound.error().message);
    if (!bound) return;
    m_listener = *bound;
    m_thread = std::thread([this] {
      m_listener->serve(
          [this](Handover handover) {
            std::lock_guard lock(m_mutex);
            m_handovers.push_back(std::move(handover));
            m_changed.notify_all();
          },
          [this](const std::string& error) {
            std::lock_guard lock(m_mutex);
            m_failures.push_back(error);
            m_changed.notify_all();
          });
    });
  }
  ~Served() {
    if (!m_listener) return;
    m_listener->stop();
    m_thread.join();
  }

  bool wait_for(std::size_t handovers, std::size_t failures = 0) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, 10s, [&] {
      return m_handovers.size() >= handovers && m_failures.size() >= failures;
    });
  }
  std::vector<Handover> handovers() {
    std::lock_guard lock(m_mutex);
    return m_handovers;
  }
  std::vector<std::string> failures() {
    std::lock_guard lock(m_mutex);
    return m_failures;
  }

 private:
  std::shared_ptr<Listener> m_listener;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Handover> m_handovers;
  std::vector<std::string> m_failures;
};

class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path = "/tmp/lv_guard_test_" + std::to_string(::getpid()) + "_si.sock";
    std::filesystem::remove(m_path);
  }
  void TearDown() override { std::filesystem::remove(m_path); }

  // A connection that writes `message` as another process of `uid` would.
  // (Its write may fail: the listener drops it as soon as it has seen who
  // connected.)
  void hand_over_as(uid_t uid, const std::string& message) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setuid(uid) != 0) ::_exit(2);
      (void)hand_over(m_path, message);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::string m_path;
};

TEST_F(GuardTest, NothingAtThePathIsVacant) {
  const ProbeResult probe = hand_over(m_path, "x");
  EXPECT_EQ(probe.outcome, ProbeOutcome::Vacant);
}

TEST_F(GuardTest, AFileNobodyListensOnIsVacantAndTakenOver) {
  {  // a socket left behind by an instance that was killed
    auto stale = Listener::bind(m_path);
    ASSERT_TRUE(stale);
  }
  ASSERT_TRUE(std::filesystem::exists(m_path));
  EXPECT_EQ(hand_over(m_path, "x").outcome, ProbeOutcome::Vacant);
  Served served(m_path);
  EXPECT_EQ(hand_over(m_path, "/w\0\0prog"s).outcome, ProbeOutcome::HandedOver);
  ASSERT_TRUE(served.wait_for(1));
  EXPECT_EQ(served.handovers()[0].arguments, std::vector<std::string>{"prog"});
}

TEST_F(GuardTest, HandOversAreServedOneAfterTheOtherInOrder) {
  Served served(m_path);
  for (int i = 0; i < 20; ++i)
    ASSERT_EQ(hand_over(m_path, "/w\0\0prog\0"s + std::to_string(i)).outcome,
              ProbeOutcome::HandedOver);
  ASSERT_TRUE(served.wait_for(20));
  const auto handovers = served.handovers();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(handovers[i].working_directory, "/w");
    EXPECT_EQ(handovers[i].arguments, (std::vector<std::string>{"prog", std::to_string(i)}));
  }
}

TEST_F(GuardTest, ASilentConnectionDoesNotHoldUpTheNextHandOver) {
  Served served(m_path, 200ms);
  const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  m_path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(hand_over(m_path, "/w\0\0after"s).outcome, ProbeOutcome::HandedOver);
  ASSERT_TRUE(served.wait_for(1, 1));
  EXPECT_EQ(served.handovers()[0].arguments, std::vector<std::string>{"after"});
  ::close(silent);
}

TEST_F(GuardTest, BytesThatAreNotUtf8ReachNoHandler) {
  Served served(m_path);
  ASSERT_EQ(hand_over(m_path, "/w\0\0\xff\xfe"s).outcome, ProbeOutcome::HandedOver);
  ASSERT_EQ(hand_over(m_path, "/w\0\0fine"s).outcome, ProbeOutcome::HandedOver);
  ASSERT_TRUE(served.wait_for(1, 1));
  EXPECT_EQ(served.handovers().size(), 1u);
  EXPECT_EQ(served.handovers()[0].arguments, std::vector<std::string>{"fine"});
}

TEST_F(GuardTest, AMessageWithoutSeparatorGivesOneEmptyArgument) {
  Served served(m_path);
  ASSERT_EQ(hand_over(m_path, "plain").outcome, ProbeOutcome::HandedOver);
  ASSERT_TRUE(served.wait_for(1));
  EXPECT_EQ(served.handovers()[0].working_directory, "");
  EXPECT_EQ(served.handovers()[0].arguments, std::vector<std::string>{""});
}

TEST_F(GuardTest, ASocketOfAnotherUserIsNotHandedAnything) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  Served served(m_path);
  ASSERT_EQ(::chown(m_path.c_str(), Nobody, Nobody), 0);
  const ProbeResult probe = hand_over(m_path, "/w\0\0secret"s);
  EXPECT_EQ(probe.outcome, ProbeOutcome::Refused);
  EXPECT_EQ(probe.error, "Permission denied");
  ASSERT_EQ(hand_over(m_path, "x").outcome, ProbeOutcome::Refused);
  EXPECT_TRUE(served.handovers().empty());
}

TEST_F(GuardTest, AHandOverFromAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  Served served(m_path);
  ASSERT_EQ(::chmod(m_path.c_str(), 0777), 0);
  // The other user sees a socket that is not its own, so it refuses too;
  // make it see its own by handing the file over.
  ASSERT_EQ(::chown(m_path.c_str(), Nobody, Nobody), 0);
  hand_over_as(Nobody, "/w\0\0intruder"s);
  ASSERT_TRUE(served.wait_for(0, 1));
  EXPECT_TRUE(served.handovers().empty());
  EXPECT_EQ(served.failures()[0], "Permission denied");
}

TEST_F(GuardTest, AProcessStartedByTheInstanceDoesNotKeepTheSocket) {
  pid_t child = -1;
  {
    auto listener = Listener::bind(m_path);
    ASSERT_TRUE(listener);
    char sleep_arg[] = "sleep", seconds[] = "30";
    char* argv[] = {sleep_arg, seconds, nullptr};
    ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
  }
  // Were the listening socket inherited, the child would hold it open and
  // take the next launch's message without ever serving it. (Until its exec
  // has closed the close-on-exec descriptors, the child holds a copy for a
  // moment; the spawn may return before that.)
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  ProbeOutcome outcome = hand_over(m_path, "x").outcome;
  while (outcome == ProbeOutcome::HandedOver && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    outcome = hand_over(m_path, "x").outcome;
  }
  EXPECT_EQ(outcome, ProbeOutcome::Vacant);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

TEST_F(GuardTest, AStoppedListenerRefusesSoTheNextLaunchTakesOver) {
  auto listener = Listener::bind(m_path);
  ASSERT_TRUE(listener);
  (*listener)->stop();
  // Still open and its socket file in place, as while the application
  // starts itself anew.
  ASSERT_TRUE(std::filesystem::exists(m_path));
  EXPECT_EQ(hand_over(m_path, "x").outcome, ProbeOutcome::Vacant);
  EXPECT_TRUE(Listener::bind(m_path));
}

TEST_F(GuardTest, StopEndsServingBeforeAndAfterItStarted) {
  auto listener = Listener::bind(m_path);
  ASSERT_TRUE(listener);
  (*listener)->stop();
  (*listener)->serve([](Handover) {}, [](const std::string&) {});  // returns at once
  SUCCEED();
}

TEST_F(GuardTest, BindingWhereADirectoryStandsFails) {
  std::filesystem::create_directory(m_path);
  EXPECT_FALSE(Listener::bind(m_path));
  std::filesystem::remove(m_path);
}

}  // namespace
}  // namespace lindevaart::instance

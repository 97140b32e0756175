// One running instance and links of the "lindevaart" scheme, with the real
// application: later launches hand over and end with status 0, links reach
// the page of the running instance.
#include <sys/socket.h>
#include <sys/un.h>

#include "app_session.h"

namespace lindevaart::e2e {
namespace {

constexpr const char* LinksPage = R"js(
(async () => {
  await listen('deep-link://new-url', async (e) => {
    const current = await I.invoke('plugin:deep-link|get_current');
    await report({ name: 'event', payload: e.payload, current });
  });
  await step('initial', () => I.invoke('plugin:deep-link|get_current'));
  await report({ name: 'ready' });
})();
)js";

// Opens a connection to the instance socket and sends nothing on it. EXPECT rather than ASSERT is
// used so that the descriptor is returned even when the connection fails, and the caller closes
// it. The address is zeroed first, so copying at most one byte less than the field keeps the path
// terminated.
int connect_silently() {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, SocketPath, sizeof address.sun_path - 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return fd;
}

// Each test gets a fresh session serving LinksPage, and so a fresh report file; the counts of
// "event" and "ready" therefore start at zero in every test.
class InstanceE2E : public ::testing::Test {
 protected:
  InstanceE2E() : m_session(LinksPage), m_reports(m_session.reports()) {}

  // Starts a later launch and expects it to hand over and end with 0.
  void hand_over(std::vector<std::string> arguments) {
    Process& later = m_session.launch(std::move(arguments));
    // Comparing with std::optional<int>(0) also fails when the wait ends at its deadline, because
    // the wait then answers nothing.
    EXPECT_EQ(later.wait(20s), std::optional<int>(0));
  }
  // The count is cumulative over the whole test, since the report file only grows: after three
  // hand-overs the caller asks for events(3) and gets all three, in the order they were posted.
  std::vector<Json> events(std::size_t count) {
    auto found = m_reports.wait_for_count("event", count);
    EXPECT_EQ(found.size(), count) << "events that arrived";
    return found;
  }

  // m_session must stay declared before m_reports, because m_reports is built from
  // m_session.reports() in the initializer list.
  AppSession m_session;
  Reports m_reports;
};

TEST_F(InstanceE2E, LinksReachThePageOfTheRunningInstance) {
  m_session.launch({"lindevaart://doc/1"});
  // The first start gets 60 seconds. The "initial" value is what get_current answered, a JSON
  // array of links.
  const auto initial = m_reports.wait_for("initial", 60s);
  ASSERT_TRUE(initial);
  EXPECT_EQ((*initial)["value"], Json({"lindevaart://doc/1"})) << "the launch's own link";
  ASSERT_TRUE(m_reports.wait_for("ready"));

  // "ready" is only reported after the listener has been registered, so this hand-over's event
  // cannot arrive before the page listens.
  hand_over({"lindevaart://doc/2"});
  auto seen = events(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["payload"], Json({"lindevaart://doc/2"}));
  EXPECT_EQ(seen[0]["current"], Json({"lindevaart://doc/2"}));

  // "--iets" is not a link and is expected to be dropped: the two links arrive as one event, which
  // makes the second event in total.
  hand_over({"lindevaart://a", "--iets", "lindevaart://b"});
  seen = events(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1]["payload"], Json({"lindevaart://a", "lindevaart://b"})) << "one event, in order";

  hand_over({"lindevaart://c"});
  seen = events(3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2]["payload"], Json({"lindevaart://c"}));
  EXPECT_EQ(seen[2]["current"], Json({"lindevaart://c"})) << "replaced, not merged";
}

// The first instance is launched without a link, so its page reports no "event" before the
// minimise step, and events(1) there counts the first one.
TEST_F(InstanceE2E, LaterLaunchesEndAndBringTheWindowToTheFront) {
  Process& first = m_session.launch();
  ASSERT_TRUE(m_reports.wait_for("ready", 60s));
  const auto windows = AppSession::app_windows();
  ASSERT_EQ(windows.size(), 1u);
  const std::string window = windows[0];

  // Another application is in front.
  Process other({"xmessage", "-title", "ander", "ander venster"});
  const auto others = AppSession::windows_named("^ander$", 20s);
  ASSERT_FALSE(others.empty());
  const std::string other_window = others[0];
  // Asked again until the window manager has made it active.
  ASSERT_TRUE(eventually([&] {
    output_of({"xdotool", "windowactivate", other_window}, 5s);
    return AppSession::active_window() == other_window;
  })) << "the other window did not become active";

  hand_over({});
  EXPECT_TRUE(eventually([&] { return AppSession::active_window() == window; }))
      << "the first window did not come to the front";
  EXPECT_EQ(AppSession::app_windows().size(), 1u) << "the later launch made no window";

  // Twenty launches in quick succession: all end with 0.
  std::vector<Process*> burst;
  // All twenty are started before any is waited on. Each Process is owned through a unique_ptr in
  // the session, so these pointers stay valid as more launches are added.
  for (int i = 0; i < 20; ++i) burst.push_back(&m_session.launch());
  for (Process* later : burst) EXPECT_EQ(later->wait(30s), std::optional<int>(0));
  EXPECT_EQ(AppSession::app_windows().size(), 1u);

  // A minimised window stays minimised; the link shows the hand-over was served.
  output_of({"xdotool", "windowminimize", "--sync", window});
  ASSERT_TRUE(eventually([&] { return AppSession::is_hidden(window); }));
  // The window is hidden and a bare hand-over would leave no trace in the page, so a link is sent
  // and its event is proof that the hand-over was served.
  hand_over({"lindevaart://terwijl-geminimaliseerd"});
  ASSERT_EQ(events(1).size(), 1u);
  EXPECT_TRUE(AppSession::is_hidden(window));

  // A connection that sends nothing does not hold up the next hand-over.
  const int silent = connect_silently();
  hand_over({"lindevaart://na-stilte"});
  const auto seen = events(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1]["payload"], Json({"lindevaart://na-stilte"}));
  ::close(silent);
  EXPECT_TRUE(first.running());
}

TEST_F(InstanceE2E, ASocketLeftByAKilledInstanceIsTakenOver) {
  Process& killed = m_session.launch();
  ASSERT_TRUE(m_reports.wait_for("ready", 60s));
  // SIGKILL gives the instance no chance to clean up, which is why its socket file is expected to
  // remain.
  killed.stop(SIGKILL);
  ASSERT_TRUE(fs::exists(SocketPath)) << "the killed instance left its socket";

  Process& next = m_session.launch();
  // Two "ready" reports: one from the killed instance and one from the instance that took over the
  // socket path.
  ASSERT_EQ(m_reports.wait_for_count("ready", 2, 60s).size(), 2u);
  EXPECT_TRUE(next.running());
  hand_over({"lindevaart://overgenomen"});
  const auto seen = events(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["payload"], Json({"lindevaart://overgenomen"}));

  // An ordinary quit (the quit item's shortcut) removes the socket file.
  const auto windows = AppSession::app_windows();
  ASSERT_EQ(windows.size(), 1u);
  output_of({"xdotool", "windowactivate", "--sync", windows[0]});
  // The key goes to the active window, which the synchronous activation above has just made the
  // application's window.
  output_of({"xdotool", "key", "ctrl+q"});
  EXPECT_EQ(next.wait(20s), std::optional<int>(0));
  EXPECT_FALSE(fs::exists(SocketPath));
}

// The socket is bound and listening at the instance path and then given to another user and group
// id, so the application finds a live socket that is not its own.
TEST_F(InstanceE2E, ASocketOfAnotherUserLeavesTheInstanceUnguarded) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a socket of another user";
  const int foreign = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, SocketPath, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(foreign, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(foreign, 8), 0);
  ASSERT_EQ(::chown(SocketPath, 65534, 65534), 0);

  Process& first = m_session.launch({"lindevaart://eerste"});
  ASSERT_TRUE(m_reports.wait_for("ready", 60s)) << "the instance did not start";
  // Both launches are expected to start their own page and keep running, so the second "ready"
  // arrives from a separate instance.
  Process& second = m_session.launch();
  EXPECT_EQ(m_reports.wait_for_count("ready", 2, 60s).size(), 2u)
      << "without a guard a later launch runs as well";
  EXPECT_TRUE(first.running());
  EXPECT_TRUE(second.running());

  // Nothing was handed to the other user's socket.
  pollfd p{foreign, POLLIN, 0};
  // On a listening socket, POLLIN would mean a connection waiting to be accepted; a zero timeout
  // with a result of 0 shows that no launch connected to it.
  EXPECT_EQ(::poll(&p, 1, 0), 0);
  ::close(foreign);
}

}  // namespace
}  // namespace lindevaart::e2e

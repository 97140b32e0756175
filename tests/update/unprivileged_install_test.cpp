// Installing over a bundle the user may not change: the user's side runs
// under the unprivileged account "lindevaart-test" (in a child process that
// keeps root only as its saved user id), and the administrator prompt is a
// test elevator that accepts (runs the command as root with /bin/sh),
// accepts but cannot do it, or is cancelled.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "update/installer.h"
#include "update_test_support.h"

namespace lindevaart::update {
namespace {

using namespace fixtures;

// Cancels fails without running anything. AcceptsWithoutRights runs the command with the test
// account's ids. Accepts runs it as root.
enum class Elevator { Accepts, AcceptsWithoutRights, Cancels };

// Filled in the child and sent back as text. When `started` is false, the id switch failed and the
// other fields keep their defaults.
struct ChildOutcome {
  bool started = false;
  bool ok = false;
  UpdateErrorKind kind{};
  int os_error = 0;
  std::string message;
  int elevations = 0;
};

// Runs `/bin/sh -c command` in a grandchild that takes back the saved root
// user id (or not), and waits for it.
Result<void> run_shell(const std::string& command, bool as_root) {
  // The forked child inherits the saved ids of 0 kept by install_as_user. That lets it set all
  // group and user ids back to 0, groups first. Setting all three user ids to the real one instead
  // drops the saved root for good.
  const pid_t pid = ::fork();
  if (pid < 0) return fail("fork");
  if (pid == 0) {
    if (as_root && (::setresgid(0, 0, 0) != 0 || ::setresuid(0, 0, 0) != 0)) ::_exit(126);
    if (!as_root && ::setresuid(::getuid(), ::getuid(), ::getuid()) != 0) ::_exit(126);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Only an exit status of 0 counts as success. A failed id switch exits with 126 and is reported
  // as a failed command.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  return fail("the command failed");
}

class UnprivilegedInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to the test account";
    const passwd* account = ::getpwnam("lindevaart-test");
    if (account == nullptr) GTEST_SKIP() << "no account lindevaart-test (create-test-user.sh)";
    m_uid = account->pw_uid;
    m_gid = account->pw_gid;
    // 0755 lets the test account traverse the work folder to reach apps and its own tmp.
    fs::permissions(m_work.path(), fs::perms(0755));
    fs::create_directories(apps());
    fs::create_directories(tmp());
    // The test account owns this folder alone, and it serves as that account's TMPDIR.
    ASSERT_EQ(::chown(tmp().c_str(), m_uid, m_gid), 0);
    fs::permissions(tmp(), fs::perms(0700));
    // The new bundle is packed as the package. The old one is installed at bundle(), with an
    // identical reference copy to compare against after a failed install.
    make_sample_bundle(m_work / "source/Lindevaart.app", "Lindevaart", "new");
    m_package = make_package(m_work / "source", "Lindevaart.app", m_work / "package.tar.gz");
    make_sample_bundle(bundle(), "Lindevaart", "old");
    make_sample_bundle(m_work / "reference.app", "Lindevaart", "old");
  }

  fs::path apps() const { return m_work / "apps"; }
  fs::path tmp() const { return m_work / "user-tmp"; }
  // The apostrophe and double quotes mean a shell command built from this path must quote it.
  fs::path bundle() const { return apps() / "It's a \"test\" app.app"; }

  // The install as the test account; the outcome comes back through a pipe.
  ChildOutcome install_as_user(Elevator elevator) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      ChildOutcome outcome;
      // Supplementary groups and the group ids are changed first, while the process still has root
      // rights. Saved ids of 0 are kept, so run_shell can regain root.
      if (::setgroups(0, nullptr) == 0 && ::setresgid(m_gid, m_gid, 0) == 0 &&
          ::setresuid(m_uid, m_uid, 0) == 0) {
        outcome.started = true;
        ::setenv("TMPDIR", tmp().c_str(), 1);
        // Counts each time the installer asks for elevation.
        auto result = install_package(m_package, bundle(), [&](const std::string& command) -> Result<void> {
          ++outcome.elevations;
          if (elevator == Elevator::Cancels) return fail("the user cancelled the prompt");
          return run_shell(command, elevator == Elevator::Accepts);
        });
        outcome.ok = result.has_value();
        if (!result) {
          outcome.kind = result.error().kind;
          outcome.os_error = result.error().os_error.value();
          outcome.message = result.error().message;
        }
      }
      // Fields are separated by newlines, with the message last so it may contain newlines.
      const std::string text = std::to_string(outcome.started) + "\n" + std::to_string(outcome.ok) +
                               "\n" + std::to_string(static_cast<int>(outcome.kind)) + "\n" +
                               std::to_string(outcome.os_error) + "\n" +
                               std::to_string(outcome.elevations) + "\n" + outcome.message;
      (void)!::write(fds[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[512];
    // Reads until end of file, which comes when the child exits.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    ChildOutcome outcome;
    std::istringstream lines(text);
    int kind = 0;
    lines >> outcome.started >> outcome.ok >> kind >> outcome.os_error >> outcome.elevations;
    outcome.kind = static_cast<UpdateErrorKind>(kind);
    // Skips the newline after the elevation count, and the remaining text up to the end is the
    // message.
    lines.ignore(1);
    std::getline(lines, outcome.message, '\0');
    return outcome;
  }

  void expect_old_bundle_and_nothing_left() {
    // false skips the root's time, and only the content under it must match.
    EXPECT_EQ(tree_differences(m_work / "reference.app", bundle(), false), std::vector<std::string>{});
    EXPECT_EQ(entries_with_prefix(tmp(), ""), std::vector<fs::path>{});
    EXPECT_EQ(entries_with_prefix(apps(), "."), std::vector<fs::path>{});
  }

  TempDir m_work{"lv-unprivileged-"};
  uid_t m_uid = 0;
  gid_t m_gid = 0;
  Bytes m_package;
};

TEST_F(UnprivilegedInstallTest, AcceptedPromptReplacesTheBundle) {
  const auto outcome = install_as_user(Elevator::Accepts);
  ASSERT_TRUE(outcome.started);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  // Exactly one elevation is expected, and the new tree must match the source.
  EXPECT_EQ(outcome.elevations, 1);
  EXPECT_EQ(tree_differences(m_work / "source/Lindevaart.app", bundle(), false), std::vector<std::string>{});
  EXPECT_EQ(entries_with_prefix(tmp(), ""), std::vector<fs::path>{});
  EXPECT_EQ(entries_with_prefix(apps(), "."), std::vector<fs::path>{});
}

TEST_F(UnprivilegedInstallTest, CancelledPromptKeepsTheOldBundle) {
  const auto outcome = install_as_user(Elevator::Cancels);
  ASSERT_TRUE(outcome.started);
  ASSERT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.elevations, 1);
  EXPECT_EQ(outcome.kind, UpdateErrorKind::FileSystem);
  EXPECT_EQ(outcome.os_error, EACCES);
  EXPECT_EQ(outcome.message, "Failed to move the new app into place");
  expect_old_bundle_and_nothing_left();
}

TEST_F(UnprivilegedInstallTest, ACommandThatFailsKeepsTheOldBundle) {
  // The prompt is answered, but the command still lacks the rights.
  const auto outcome = install_as_user(Elevator::AcceptsWithoutRights);
  ASSERT_TRUE(outcome.started);
  ASSERT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.message, "Failed to move the new app into place");
  expect_old_bundle_and_nothing_left();
}

}  // namespace
}  // namespace lindevaart::update

// The relaunch after an install: which executable starts, with what.
#include <plist/plist.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>

#include "support/log.h"
#include "update/relauncher.h"
#include "update_test_support.h"

namespace lindevaart::update {
namespace {

using namespace fixtures;

// Checks relaunch_executable, which picks the program to start again from the running path, and
// relaunch, which starts it. Each test builds a fake Lindevaart.app in a fresh temporary folder.
// write_plist creates Contents/MacOS and writes Contents/Info.plist around the given body.
// recorder installs a shell script that records its $0, its arguments and its session id. The
// script writes to a temporary file and then renames it, so a test that waits for the record file
// never reads it half written.
class RelauncherTest : public ::testing::Test {
 protected:
  fs::path bundle() const { return m_work / "Lindevaart.app"; }
  fs::path macos() const { return bundle() / "Contents/MacOS"; }

  void write_plist(const std::string& body) {
    fs::create_directories(macos());
    write_text(bundle() / "Contents/Info.plist",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body +
                   "</plist>\n");
  }

  // A program that writes its arguments, one per line, and its session id.
  fs::path recorder(const fs::path& path) {
    fs::create_directories(path.parent_path());
    write_text(path, "#!/bin/sh\nout=\"" + (m_work / "record").string() +
                         "\"\n{ echo \"$0\"; for a in \"$@\"; do printf '%s|\\n' \"$a\"; done; "
                         "ps -o sid= -p $$; } > \"$out.tmp\"; mv \"$out.tmp\" \"$out\"\n");
    fs::permissions(path, fs::perms(0755));
    return path;
  }

  TempDir m_work{"lv-relaunch-"};
};

TEST_F(RelauncherTest, OutsideABundleTheRunningExecutableStartsAgain) {
  // A path with no .app bundle around it is returned as given.
  EXPECT_EQ(relaunch_executable("/usr/bin/lindevaart"), "/usr/bin/lindevaart");
  write_plist("<dict><key>CFBundleExecutable</key><string>Other</string></dict>");
  // Only the MacOS folder inside Contents counts.
  EXPECT_EQ(relaunch_executable((bundle() / "Contents/Lindevaart").string()),
            (bundle() / "Contents/Lindevaart").string());
}

TEST_F(RelauncherTest, InsideABundleTheInfoPlistNamesTheExecutable) {
  const auto running = (macos() / "Lindevaart").string();
  struct Case {
    std::string what, plist;
    std::string expected;
  };
  // Every case overwrites the same Info.plist; only a non-empty string under CFBundleExecutable
  // changes the result, and each other shape falls back to the running path.
  for (const auto& c : std::vector<Case>{
           {"named", "<dict><key>CFBundleExecutable</key><string>Lindevaart 2</string></dict>",
            (macos() / "Lindevaart 2").string()},
           {"no key", "<dict><key>CFBundleName</key><string>X</string></dict>", running},
           {"not text", "<dict><key>CFBundleExecutable</key><integer>3</integer></dict>", running},
           {"empty", "<dict><key>CFBundleExecutable</key><string></string></dict>", running},
           {"not a dictionary", "<array><string>Other</string></array>", running},
           {"broken", "<dict><key>CFBundleExecutable</key>", running},
       }) {
    write_plist(c.plist);
    EXPECT_EQ(relaunch_executable(running), c.expected) << c.what;
  }
  fs::remove(bundle() / "Contents/Info.plist");
  // With no Info.plist at all, the running path is returned too.
  EXPECT_EQ(relaunch_executable(running), running) << "no Info.plist";
}

TEST_F(RelauncherTest, BinaryPropertyListsAreReadToo) {
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "CFBundleExecutable", plist_new_string("Binary Named"));
  char* data = nullptr;
  uint32_t length = 0;
  // libplist writes the dictionary in binary form into a buffer it allocates, which is released
  // with free once its bytes are written to the file.
  plist_to_bin(root, &data, &length);
  fs::create_directories(macos());
  write_text(bundle() / "Contents/Info.plist", std::string(data, length));
  free(data);
  plist_free(root);
  EXPECT_EQ(relaunch_executable((macos() / "Lindevaart").string()),
            (macos() / "Binary Named").string());
}

TEST_F(RelauncherTest, StartsTheNamedExecutableDetachedWithTheSameArguments) {
  write_plist("<dict><key>CFBundleExecutable</key><string>Lindevaart-new</string></dict>");
  const auto started = recorder(macos() / "Lindevaart-new");
  // The arguments include a URL, a space, an apostrophe and an empty string; each must reach the
  // new program as one argument, unchanged.
  const std::vector<std::string> arguments{"lindevaart://open?x=1", "with space", "it's", ""};

  auto pid = relaunch((macos() / "Lindevaart").string(), arguments);
  ASSERT_TRUE(pid) << pid.error().message;
  ASSERT_TRUE(wait_until([&] { return fs::exists(m_work / "record"); }));
  ::waitpid(*pid, nullptr, 0);

  const auto record = read_text(m_work / "record");
  // The recorder prints every argument followed by a pipe, so an empty argument still shows as a
  // line of its own.
  std::string expected = started.string() + "\n";
  for (const auto& a : arguments) expected += a + "|\n";
  ASSERT_EQ(record.substr(0, expected.size()), expected);
  // A session of its own: it outlives this process.
  const auto session = std::stol(record.substr(expected.size()));
  // The recorder's session id equals its own pid only when it leads a new session, and that id
  // must differ from this test's session.
  EXPECT_EQ(session, *pid);
  EXPECT_NE(session, ::getsid(0));
}

TEST_F(RelauncherTest, AFailedStartIsRecordedAndReturned) {
  std::mutex mutex;
  std::vector<std::string> records;
  log::set_sink([&](const log::Record& r) {
    std::lock_guard lock(mutex);
    if (r.level == log::Level::Error) records.emplace_back(r.message);
  });
  // The path does not exist, so the start fails; exactly one error must be logged, carrying the
  // system's message.
  auto pid = relaunch((m_work / "missing/Lindevaart").string(), {});
  // The sink is cleared before any assertion runs, so a failing check cannot leave installed a
  // lambda that captures locals.
  log::set_sink({});
  ASSERT_FALSE(pid);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0], "failed to restart app: No such file or directory");
}

}  // namespace
}  // namespace lindevaart::update

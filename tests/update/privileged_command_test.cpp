// The privileged replace as shell and AppleScript text: every path literal.
#include <gtest/gtest.h>

#include "update/privileged_command.h"
#include "update_test_support.h"

namespace lindevaart::update {
namespace {

using namespace fixtures;

// Checks that shell_quote and privileged_replace_command keep every path literal when /bin/sh runs
// them, and that applescript_string_literal and administrator_applescript wrap a shell command as
// one AppleScript string. HostileTexts feeds both shell tests with quotes, command substitution,
// separators, globs, a backslash, a newline, a leading dash, a tilde and the empty string. Each
// text must come back unchanged, or must name a file without any side effect. The two failure
// tests check that the replace leaves the earlier state in place when either of its moves cannot
// happen.
const std::vector<std::string> HostileTexts{
    "plain",
    "with space",
    "it's",
    "''",
    "\"double\"",
    "$(touch pwned)",
    "`touch pwned`",
    "a;b|c&d",
    "*?[x]",
    "back\\slash",
    "new\nline",
    "-rf",
    "~user",
    "",
};

TEST(ShellQuote, EveryCharacterStaysLiteral) {
  for (const auto& text : HostileTexts) {
    // printf %s prints its argument with no escapes and no added newline, so the output equals the
    // text only if the quoting kept every character, the empty text included.
    const auto out = run_ok({"/bin/sh", "-c", "printf %s " + shell_quote(text)});
    EXPECT_EQ(out, text);
  }
}

class PrivilegedReplaceTest : public ::testing::Test {
 protected:
  TempDir m_work{"lv-privileged-"};
};

TEST_F(PrivilegedReplaceTest, ReplacesTheBundleWhateverItsName) {
  for (const auto& name : HostileTexts) {
    // The empty text is skipped here; only the quoting test covers it.
    if (name.empty()) continue;
    SCOPED_TRACE(name);
    // Each folder is numbered by the text's index in HostileTexts, taken as the pointer difference
    // from data(), so every case gets a fresh folder whose own name needs no quoting.
    const auto folder = m_work / ("case " + std::to_string(&name - HostileTexts.data()));
    fs::create_directories(folder);
    const auto bundle = folder / (name + ".app");
    const auto unpacked = m_work / ("unpacked " + name);
    const auto aside = folder / ("." + name + ".old");
    fs::create_directories(bundle);
    write_text(bundle / "version", "old");
    fs::create_directories(unpacked);
    write_text(unpacked / "version", "new");

    auto result = run({"/bin/sh", "-c", privileged_replace_command(bundle, unpacked, aside)});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_text(bundle / "version"), "new");
    EXPECT_FALSE(fs::exists(unpacked));
    EXPECT_FALSE(fs::exists(aside));
    // A command substitution that ran would leave a file named pwned in the working directory.
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
  }
}

TEST_F(PrivilegedReplaceTest, KeepsTheOldBundleWhenTheNewOneCannotBeMoved) {
  const auto bundle = m_work / "It's a \"bundle\".app";
  const auto aside = m_work / ".aside";
  fs::create_directories(bundle);
  write_text(bundle / "version", "old");
  auto result = run({"/bin/sh", "-c",
                     privileged_replace_command(bundle, m_work / "missing unpack folder", aside)});
  // The unpacked folder does not exist, so the second move fails; the bundle must be back in place
  // with its old contents, and nothing may be left at the aside path.
  EXPECT_NE(result.status, 0);
  EXPECT_EQ(read_text(bundle / "version"), "old");
  EXPECT_FALSE(fs::exists(aside));
}

TEST_F(PrivilegedReplaceTest, FailsWithoutChangesWhenTheBundleCannotBeMovedAside) {
  const auto unpacked = m_work / "unpacked";
  fs::create_directories(unpacked);
  auto result = run({"/bin/sh", "-c",
                     privileged_replace_command(m_work / "no bundle", unpacked, m_work / ".aside")});
  // With no bundle to move aside, the command stops before touching the unpacked folder, which
  // must remain, and nothing appears at the bundle path.
  EXPECT_NE(result.status, 0);
  EXPECT_TRUE(fs::exists(unpacked));
  EXPECT_FALSE(fs::exists(m_work / "no bundle"));
}

TEST(AppleScript, ShellCommandBecomesOneStringLiteral) {
  struct Case {
    std::string text, literal;
  };
  for (const auto& c : std::vector<Case>{
           {"plain", "\"plain\""},
           {"say \"hi\"", "\"say \\\"hi\\\"\""},
           {"back\\slash", "\"back\\\\slash\""},
           {"it's", "\"it's\""},
           {"two\nlines\r\ttab", "\"two\\nlines\\r\\ttab\""},
           {"\\\"", "\"\\\\\\\"\""},
       })
    EXPECT_EQ(applescript_string_literal(c.text), c.literal) << c.text;

  // The wrapped command holds quotes and an apostrophe, so it is compared with its own literal
  // rather than a written-out string.
  const auto command = privileged_replace_command("/Applications/It's \"x\".app",
                                                  "/tmp/zelto_updated_appAB", "/Applications/.o");
  EXPECT_EQ(administrator_applescript(command),
            "do shell script " + applescript_string_literal(command) +
                " with administrator privileges");
  EXPECT_EQ(administrator_applescript("echo \"a\""),
            "do shell script \"echo \\\"a\\\"\" with administrator privileges");
}

}  // namespace
}  // namespace lindevaart::update

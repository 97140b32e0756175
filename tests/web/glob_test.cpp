/*
 * Checks that Glob::compile accepts or refuses patterns and that matches gives the expected answer
 * in both modes. In Path mode "*", "?" and classes stop at "/", and "**" must be a whole segment
 * that spans zero or more segments. In Text mode every wildcard crosses "/" and "**" acts like
 * "*". The check helper compiles each case and compares matches with the expected flag. The last
 * test uses very large inputs and raw bytes to see that matching finishes with the right answers.
 */
#include "web/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace lindevaart::web {
namespace {

struct Case {
  const char* pattern;
  const char* text;
  bool matches;
};

void check(GlobMode mode, std::initializer_list<Case> cases) {
  for (const auto& c : cases) {
    auto glob = Glob::compile(c.pattern, mode);
    // A fatal assertion inside a void helper returns from check only, so the rest of that case
    // list is skipped while the calling test goes on.
    ASSERT_TRUE(glob.has_value()) << c.pattern << ": " << glob.error().message;
    EXPECT_EQ(glob->matches(c.text), c.matches) << '"' << c.pattern << "\" vs \"" << c.text << '"';
  }
}

// Matching is anchored and case-sensitive, and "?" needs exactly one non-separator character, so
// it fails on empty text.
TEST(GlobPath, WildcardsStayInsideOneSegment) {
  check(GlobMode::Path, {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "mai", false},
      {"", "", true},
      {"", "x", false},
      {"*", "", true},
      {"*", "anything", true},
      {"*", "a/b", false},
      {"/tmp/*", "/tmp/file.txt", true},
      {"/tmp/*", "/tmp/sub/file.txt", false},
      {"/tmp/*.txt", "/tmp/a.txt", true},
      {"/tmp/*.txt", "/tmp/a.txt.bak", false},
      {"?", "a", true},
      {"?", "/", false},
      {"?", "", false},
      {"a?c", "abc", true},
      {"a?c", "a/c", false},
      {"a?c", "a\xC3\xA9" "c", true},  // "?" is one character, not one byte
      {"*a*b*c", "xxaxxbxxc", true},
      {"*a*b*c", "xxaxxbxx", false},
  });
}

TEST(GlobPath, DoubleStarCrossesSegments) {
  check(GlobMode::Path, {
      {"**", "", true},
      {"**", "/", true},
      {"**", "/Users/anna/Documents/Dossier 12/brief.pdf", true},
      {"**", "relative/path", true},
      {"/home/**", "/home/anna/a/b/c/d/e/f/g.txt", true},
      {"/home/**", "/home/", true},
      {"/home/**", "/homestead/x", false},
      {"**/*.pdf", "brief.pdf", true},
      {"**/*.pdf", "/a/b/c/d/brief.pdf", true},
      {"**/*.pdf", "/a/b/c/d/brief.pdf.exe", false},
      {"/a/**/z", "/a/z", true},
      {"/a/**/z", "/a/b/z", true},
      {"/a/**/z", "/a/b/c/d/e/z", true},
      {"/a/**/z", "/a/b/c/d/e/zz", false},
      {"/a/**/z", "/az", false},
      {"/a/**/b/**/c", "/a/x/b/y/y/c", true},
      {"/a/**/b/**/c", "/a/b/c", true},
      {"/a/**/b/**/c", "/a/x/c", false},
  });
}

// Both "!" and "^" negate a class, a leading "]" and a trailing "-" are literal members, and
// backslash escapes work inside and outside classes.
TEST(GlobPath, ClassesAndEscapes) {
  check(GlobMode::Path, {
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[a-z]x", "qx", true},
      {"[a-z]x", "Qx", false},
      {"[!a-z]", "Q", true},
      {"[!a-z]", "q", false},
      {"[^a-z]", "Q", true},
      {"[!a]", "/", false},  // a class never matches the separator in path mode
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[a-]", "-", true},
      {"[\\]]", "]", true},
      {"[é-ë]", "\xC3\xAA", true},
      {"\\*", "*", true},
      {"\\*", "x", false},
      {"\\?\\[x\\]", "?[x]", true},
      {"a\\\\b", "a\\b", true},
  });
}

// Text mode is still anchored and case-sensitive, so the leading space and "xmailto:" both fail.
TEST(GlobText, StarMatchesAcrossSlashes) {
  check(GlobMode::Text, {
      {"https://*", "https://example.com", true},
      {"https://*", "https://example.com/a/b/c?q=1#frag", true},
      {"https://*", "https://", true},
      {"https://*", "http://example.com/", false},
      {"https://*", "HTTPS://example.com/", false},
      {"https://*", " https://example.com/", false},
      {"http://*", "https://example.com/", false},
      {"mailto:*", "mailto:info@example.nl", true},
      {"mailto:*", "xmailto:info@example.nl", false},
      {"tel:*", "tel:+31201234567", true},
      {"file://*", "file:///etc/passwd", true},
      {"*", "a/b/c", true},
      {"**", "a/b/c", true},
      {"a*b**c", "a/b//c", true},
      {"?", "/", true},
      {"https://*.example.com/*", "https://www.example.com/x/y", true},
      {"https://*.example.com/*", "https://example.com/x/y", false},
      {"[hH]ttps://*", "Https://x", true},
  });
}

TEST(GlobCompile, RefusesMalformedPatterns) {
  // Unterminated classes, a trailing backslash and a reversed range are refused in both modes.
  for (const char* pattern : {"[abc", "[", "[!", "a\\", "[a\\", "[z-a]"}) {
    EXPECT_FALSE(Glob::compile(pattern, GlobMode::Path).has_value()) << pattern;
    EXPECT_FALSE(Glob::compile(pattern, GlobMode::Text).has_value()) << pattern;
  }
  // Recursive wildcards that are not a whole segment have no clear meaning in path mode.
  for (const char* pattern : {"a**", "**a", "a/**b", "***", "/x/***/y"}) {
    auto glob = Glob::compile(pattern, GlobMode::Path);
    ASSERT_FALSE(glob.has_value()) << pattern;
    // The error message must quote the offending pattern.
    EXPECT_NE(glob.error().message.find(pattern), std::string::npos);
    EXPECT_TRUE(Glob::compile(pattern, GlobMode::Text).has_value()) << pattern;
  }
}

TEST(GlobMatch, HostileInputStaysLinear) {
  // A backtracking matcher needs exponential time here; the state-set one does not.
  std::string pattern;
  // This builds 30 repetitions of "*a" and then "b". The 5000 "a"s hold no "b", so every way of
  // placing the stars must be ruled out before false comes back.
  for (int i = 0; i < 30; ++i) pattern += "*a";
  pattern += "b";
  const std::string text(5000, 'a');
  for (GlobMode mode : {GlobMode::Path, GlobMode::Text}) {
    auto glob = Glob::compile(pattern, mode);
    ASSERT_TRUE(glob.has_value());
    EXPECT_FALSE(glob->matches(text));
    EXPECT_TRUE(glob->matches(text + "b"));
  }
  // Long chains of "**/" and invalid UTF-8 in text and pattern.
  std::string chain;
  for (int i = 0; i < 100000; ++i) chain += "**/";
  chain += "x";
  auto deep = Glob::compile(chain, GlobMode::Path);
  ASSERT_TRUE(deep.has_value());
  EXPECT_TRUE(deep->matches("a/b/x"));
  auto bytes = Glob::compile("\xFF?\xC3", GlobMode::Path);
  ASSERT_TRUE(bytes.has_value());
  // The stray bytes \xFF and \xC3 in the pattern match themselves, while "?" takes the two-byte
  // sequence between them as one character.
  EXPECT_TRUE(bytes->matches("\xFF\xC3\xA9\xC3"));
  EXPECT_FALSE(bytes->matches("\xFE\xC3\xA9\xC3"));
  // "?" also matches a single NUL byte, which the length-3 constructor keeps where the C-string
  // constructor would stop.
  EXPECT_TRUE(bytes->matches(std::string("\xFF\0\xC3", 3)));
}

}  // namespace
}  // namespace lindevaart::web

/*
 * Checks Version::parse and to_string on valid and invalid text, strip_leading_v, and the ordering
 * operators. The helper v records a non-fatal failure when parsing fails and returns a default
 * Version, so later comparisons still run. expect_ascending compares every pair of a list with <=>
 * and ==, so each list must be strictly ascending with no equal entries. Order goes by core
 * numbers, then pre-release, then the build part as the last tie-breaker.
 */
#include "web/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lindevaart::web {
namespace {

Version v(std::string_view text) {
  auto parsed = Version::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text << ": " << (parsed ? "" : parsed.error());
  return parsed.value_or(Version{});
}

TEST(SemverParse, AcceptsValidSyntaxAndKeepsParts) {
  struct Case {
    const char* text;
    std::uint64_t major, minor, patch;
    const char* pre;
    const char* build;
  };
  // The last row is the largest 64-bit unsigned value, and one more than it is refused in the next
  // test.
  const Case cases[] = {
      {"0.0.0", 0, 0, 0, "", ""},
      {"1.2.3", 1, 2, 3, "", ""},
      {"10.20.30", 10, 20, 30, "", ""},
      {"1.0.0-alpha", 1, 0, 0, "alpha", ""},
      {"1.0.0-alpha.1", 1, 0, 0, "alpha.1", ""},
      {"1.0.0-0.3.7", 1, 0, 0, "0.3.7", ""},
      {"1.0.0-x.7.z.92", 1, 0, 0, "x.7.z.92", ""},
      {"1.0.0-x-y-z.--", 1, 0, 0, "x-y-z.--", ""},
      {"1.0.0-alpha+001", 1, 0, 0, "alpha", "001"},
      {"1.0.0+20130313144700", 1, 0, 0, "", "20130313144700"},
      {"1.0.0-beta+exp.sha.5114f85", 1, 0, 0, "beta", "exp.sha.5114f85"},
      {"1.0.0+21AF26D3---117B344092BD", 1, 0, 0, "", "21AF26D3---117B344092BD"},
      {"1.2.3-rc.1+build-5.x", 1, 2, 3, "rc.1", "build-5.x"},
      {"18446744073709551615.0.0", 18446744073709551615u, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto parsed = Version::parse(c.text);
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    EXPECT_EQ(parsed->major, c.major);
    EXPECT_EQ(parsed->minor, c.minor);
    EXPECT_EQ(parsed->patch, c.patch);
    EXPECT_EQ(parsed->pre, c.pre);
    EXPECT_EQ(parsed->build, c.build);
    // to_string must give back the exact input, so parse keeps every part unchanged.
    EXPECT_EQ(parsed->to_string(), c.text);
  }
}

// The parser refuses leading zeros in core numbers and numeric pre-release identifiers, and empty
// identifiers. It also refuses characters such as "_", non-ASCII bytes and controls, surrounding
// whitespace, a "v" prefix and overflow.
TEST(SemverParse, RejectsInvalidSyntax) {
  const char* cases[] = {
      "", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.03", "1.2.3-", "1.2.3+",
      "1.2.3-01", "1.2.3-alpha..1", "1.2.3-alpha.", "1.2.3+build..1", "1.2.3+a+b",
      "1.2.3-a_b", "1.2.3-é", "v1.2.3", " 1.2.3", "1.2.3 ", "1.2.-3", "-1.2.3",
      "+1.2.3", "1..3", "a.b.c", "1.2.3\n",
      "18446744073709551616.0.0", "1.2.3-rc\x01", "1.2.3+\xff",
  };
  for (const char* text : cases) {
    EXPECT_FALSE(Version::parse(text).has_value()) << '"' << text << '"';
  }
  // Embedded NUL is part of the input, not its end.
  EXPECT_FALSE(Version::parse(std::string_view("1.2.3\0", 6)).has_value());
}

// "v" is stripped repeatedly but only at the start, so "1.2.3-v" is untouched and "vvv" becomes
// empty.
TEST(SemverParse, StripLeadingVDropsEveryLeadingV) {
  EXPECT_EQ(strip_leading_v("v1.2.3"), "1.2.3");
  EXPECT_EQ(strip_leading_v("vvv1.2.3"), "1.2.3");
  EXPECT_EQ(strip_leading_v("1.2.3"), "1.2.3");
  EXPECT_EQ(strip_leading_v("1.2.3-v"), "1.2.3-v");
  EXPECT_EQ(strip_leading_v("vvv"), "");
  EXPECT_EQ(strip_leading_v(""), "");
  EXPECT_EQ(v(strip_leading_v("v0.1.1")), v("0.1.1"));
}

// Each list is in strictly ascending order; every pair is checked both ways.
void expect_ascending(const std::vector<const char*>& texts) {
  for (std::size_t i = 0; i < texts.size(); ++i) {
    for (std::size_t j = 0; j < texts.size(); ++j) {
      // The indices give the expected order: i <=> j is less, equal or greater exactly as texts[i]
      // should compare with texts[j].
      auto expected = i <=> j;
      EXPECT_EQ(v(texts[i]) <=> v(texts[j]), expected) << texts[i] << " vs " << texts[j];
      EXPECT_EQ(v(texts[i]) == v(texts[j]), i == j) << texts[i] << " vs " << texts[j];
    }
  }
}

TEST(SemverOrder, PrecedenceListOfSemver2) {
  // SemVer 2.0.0 §11.
  expect_ascending({"1.0.0", "2.0.0", "2.1.0", "2.1.1"});
  expect_ascending({"1.0.0-alpha", "1.0.0"});
  expect_ascending({"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                    "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0"});
}

TEST(SemverOrder, CoreNumbersCompareAsUnsignedValues) {
  // Numbers compare by value, not as text, so "0.0.9" ranks below "0.0.10".
  expect_ascending({"0.0.9", "0.0.10", "0.9.0", "0.10.0", "9.0.0", "10.0.0",
                    "18446744073709551615.0.0"});
}

TEST(SemverOrder, PreReleaseIdentifiers) {
  // Numeric below alphanumeric; numbers by value even beyond 64 bits;
  // alphanumerics by byte order (upper case before lower case); longer list wins a tie.
  expect_ascending({"1.0.0-2", "1.0.0-10", "1.0.0-99999999999999999999", "1.0.0-A", "1.0.0-a",
                    "1.0.0-a.1", "1.0.0-a.1.0", "1.0.0-a.b", "1.0.0-ab", "1.0.0-b"});
  // A pre-release always ranks below the release, whatever its build part.
  expect_ascending({"1.0.0-rc.1+zzz", "1.0.0"});
}

TEST(SemverOrder, BuildPartDecidesWhenAllElseIsEqual) {
  // Build identifiers follow the pre-release rules. Equal numeric values such as "1", "01" and
  // "001" are then ordered by their count of leading zeros, fewest first.
  expect_ascending({"1.0.0", "1.0.0+1", "1.0.0+01", "1.0.0+001", "1.0.0+2", "1.0.0+10",
                    "1.0.0+99999999999999999999", "1.0.0+A", "1.0.0+a", "1.0.0+a.0", "1.0.0+a.b",
                    "1.0.0+ab", "1.0.0+b"});
  expect_ascending({"1.0.0-rc.1", "1.0.0-rc.1+1", "1.0.0-rc.2", "1.0.0"});
  // Leading zeros only break a tie of equal values; the value decides first.
  expect_ascending({"1.0.0+0009", "1.0.0+10"});
  // Build never outranks a difference in the core or the pre-release part.
  expect_ascending({"1.0.0+zzz", "1.0.1"});
}

TEST(SemverOrder, UpdateDecisionsAgainstTheRunningVersion) {
  const Version running = v("0.1.1");
  // A pre-release of a higher patch and the same version with a build part both count as newer
  // than 0.1.1.
  for (const char* newer : {"0.1.2", "0.2.0", "0.1.2-beta.1", "0.1.1+2"}) {
    EXPECT_GT(v(newer), running) << newer;
  }
  // A pre-release of 0.1.1 ranks below 0.1.1 itself, so it is not newer.
  for (const char* not_newer : {"0.1.1", "0.1.0", "0.1.1-rc.1"}) {
    EXPECT_FALSE(v(not_newer) > running) << not_newer;
  }
}

}  // namespace
}  // namespace lindevaart::web

/*
 * Checks Headers, an ordered list of name/value pairs whose names compare with ASCII case folding.
 * find returns the first match or nullptr, set collapses all matches into one entry at the first
 * match's position, and add always appends.
 */
#include <gtest/gtest.h>

#include "platform/platform.h"

using lindevaart::platform::Headers;

TEST(Headers, FindIgnoresAsciiCaseAndKeepsFirst) {
  Headers headers{{"Content-Type", "application/json"}, {"X-A", "1"}, {"x-a", "2"}};
  ASSERT_NE(headers.find("content-TYPE"), nullptr);
  EXPECT_EQ(*headers.find("content-TYPE"), "application/json");
  // "X-A" and "x-a" both match, and the earlier value "1" wins.
  EXPECT_EQ(*headers.find("X-a"), "1");
  EXPECT_EQ(headers.find("X-B"), nullptr);
  // Only ASCII letters fold: a Kelvin sign is not a "k".
  Headers kelvin{{"\xE2\x84\xAA", "v"}};
  EXPECT_EQ(kelvin.find("k"), nullptr);
}

TEST(Headers, SetReplacesEveryHeaderOfThatNameInPlaceOfTheFirst) {
  Headers headers{{"A", "1"}, {"Zelto-Callback", "1"}, {"B", "2"}, {"zelto-callback", "2"}};
  headers.set("ZELTO-CALLBACK", "7");
  const std::vector<std::pair<std::string, std::string>> expected{
      {"A", "1"}, {"ZELTO-CALLBACK", "7"}, {"B", "2"}};
  EXPECT_EQ(headers.entries(), expected);
  headers.set("New", "x");
  EXPECT_EQ(headers.entries().back(), (std::pair<std::string, std::string>{"New", "x"}));
  // add appends a second "new" even though the name exists, so the size grows to 5 while find
  // still returns the first value "x".
  headers.add("new", "y");
  EXPECT_EQ(headers.entries().size(), 5u);
  EXPECT_EQ(*headers.find("NEW"), "x");
}

/*
 * Checks scheme_links, which keeps, in order, the arguments whose scheme before the colon matches
 * a declared scheme, ignoring case. Prefixes, paths, bare names and undeclared schemes are
 * dropped.
 */
#include <gtest/gtest.h>

#include "platform/launch_arguments.h"

using lindevaart::platform::scheme_links;

TEST(SchemeLinks, PicksArgumentsOfDeclaredSchemesInOrder) {
  const std::vector<std::string> arguments{
      "--flag",        "lindevaart://doc/1", "LINDEVAART:other", "https://x.nl",
      "lindevaartx:y", "/tmp/lindevaart:z",  "lindevaart",       "1lindevaart:a",
      "lindevaart://doc/2"};
  const std::vector<std::string> expected{"lindevaart://doc/1", "LINDEVAART:other",
                                          "lindevaart://doc/2"};
  EXPECT_EQ(scheme_links(arguments, {"lindevaart"}), expected);
  EXPECT_TRUE(scheme_links(arguments, {}).empty());
  // Scheme characters '+', '.', '-' and digits take part in the comparison, and case is ignored.
  EXPECT_EQ(scheme_links({"Web+Demo.x-1:abc"}, {"web+demo.X-1"}).size(), 1u);
}

/*
 * Checks the hand-over message format passed from a launching instance to the running one.
 * encode_handover writes the working directory, a pair of NUL bytes, then the arguments separated
 * by single NULs. parse_handover splits at the first pair and then at every single NUL.
 * socket_path turns an application identifier into the path of the socket both instances meet at.
 */
#include <gtest/gtest.h>

#include "instance/guard.h"
#include "instance/handover.h"

namespace lindevaart::instance {
namespace {

using namespace std::string_literals;

TEST(SocketPath, DotsAndHyphensBecomeUnderscores) {
  // Worked example: "nl.lindevaart.app" has its dots replaced by underscores and is wrapped as
  // /tmp/ + name + _si.sock. The second case shows a hyphen treated the same way.
  EXPECT_EQ(socket_path("nl.lindevaart.app"), "/tmp/nl_lindevaart_app_si.sock");
  EXPECT_EQ(socket_path("nl.linde-vaart.app"), "/tmp/nl_linde_vaart_app_si.sock");
}

struct ParseCase {
  std::string message;
  std::string working_directory;
  std::vector<std::string> arguments;
};

class ParseHandover : public ::testing::TestWithParam<ParseCase> {};

// Each case below is parsed once, and both the directory and the whole argument list must match.
TEST_P(ParseHandover, SplitsAtTheFirstPairThenAtEveryNul) {
  const Handover handover = parse_handover(GetParam().message);
  EXPECT_EQ(handover.working_directory, GetParam().working_directory);
  EXPECT_EQ(handover.arguments, GetParam().arguments);
}

// Splitting an empty remainder still yields one element, which explains the lone empty argument in
// several cases. For the last case, the pair at offset 0 gives an empty directory, and the
// remainder "\0x" splits into "" and "x".
INSTANTIATE_TEST_SUITE_P(
    Messages, ParseHandover,
    ::testing::Values(
        ParseCase{"/Users/a\0\0/Applications/X.app/Contents/MacOS/X\0-v"s, "/Users/a",
                  {"/Applications/X.app/Contents/MacOS/X", "-v"}},
        // Without a pair: an empty directory and one empty argument.
        ParseCase{"no separator at all", "", {""}},
        ParseCase{"", "", {""}},
        ParseCase{"one\0nul"s, "", {""}},
        // Empty arguments stay in the list.
        ParseCase{"/w\0\0prog\0\0last\0"s, "/w", {"prog", "", "last", ""}},
        ParseCase{"\0\0"s, "", {""}},
        // Only the first pair separates; later pairs are empty arguments.
        ParseCase{"/w\0\0a\0\0b"s, "/w", {"a", "", "b"}},
        ParseCase{"\0\0\0x"s, "", {"", "x"}}));

TEST(EncodeHandover, RoundTripsThroughTheParser) {
  const std::vector<std::string> arguments = {"/usr/bin/lindevaart", "", "lindevaart://doc/1",
                                              "met spatie"};
  const std::string message = encode_handover("/home/ann", arguments);
  // The empty second argument shows up as a second NUL pair. The parser treats it as an empty
  // argument because only the first pair separates the directory.
  EXPECT_EQ(message, "/home/ann\0\0/usr/bin/lindevaart\0\0lindevaart://doc/1\0met spatie"s);
  const Handover handover = parse_handover(message);
  EXPECT_EQ(handover.working_directory, "/home/ann");
  EXPECT_EQ(handover.arguments, arguments);
}

TEST(EncodeHandover, CarriesTextThatIsNotUtf8InLossyForm) {
  // Bytes that are not valid UTF-8 are replaced by the replacement sequence, so the message stays
  // valid UTF-8 but the original bytes cannot be recovered by parsing.
  const std::string message = encode_handover("/d\xff", {"a\xc3"});
  EXPECT_EQ(message, "/d\xEF\xBF\xBD\0\0a\xEF\xBF\xBD"s);
}

}  // namespace
}  // namespace lindevaart::instance

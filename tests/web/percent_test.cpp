// Percent-encoding sets, percent-decoding and lossy UTF-8 decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/percent.h"

namespace {

using namespace lindevaart::web;
using S = PercentEncodeSet;

// Every printable ASCII byte that some set encodes, with the first set (in
// the order C0 control, fragment, query, special-query, path, userinfo,
// component, form) that contains it; the sets nest from path onward.
TEST(PercentEncodeSets, MembershipOfEveryPrintableByte) {
  // Each row pairs a printable byte with every set that encodes it. A byte without a row must be
  // in no set.
  struct Row {
    char byte;
    std::vector<S> sets;
  };
  const std::vector<Row> rows = {
      {' ', {S::Fragment, S::Query, S::SpecialQuery, S::Path, S::Userinfo, S::Component, S::FormUrlencoded}},
      {'"', {S::Fragment, S::Query, S::SpecialQuery, S::Path, S::Userinfo, S::Component, S::FormUrlencoded}},
      {'<', {S::Fragment, S::Query, S::SpecialQuery, S::Path, S::Userinfo, S::Component, S::FormUrlencoded}},
      {'>', {S::Fragment, S::Query, S::SpecialQuery, S::Path, S::Userinfo, S::Component, S::FormUrlencoded}},
      {'`', {S::Fragment, S::Path, S::Userinfo, S::Component, S::FormUrlencoded}},
      {'#', {S::Query, S::SpecialQuery, S::Path, S::Userinfo, S::Component, S::FormUrlencoded}},
      {'\'', {S::SpecialQuery, S::FormUrlencoded}},
      {'?', {S::Path, S::Userinfo, S::Component, S::FormUrlencoded}},
      {'^', {S::Path, S::Userinfo, S::Component, S::FormUrlencoded}},
      {'{', {S::Path, S::Userinfo, S::Component, S::FormUrlencoded}},
      {'}', {S::Path, S::Userinfo, S::Component, S::FormUrlencoded}},
      {'/', {S::Userinfo, S::Component, S::FormUrlencoded}},
      {':', {S::Userinfo, S::Component, S::FormUrlencoded}},
      {';', {S::Userinfo, S::Component, S::FormUrlencoded}},
      {'=', {S::Userinfo, S::Component, S::FormUrlencoded}},
      {'@', {S::Userinfo, S::Component, S::FormUrlencoded}},
      {'[', {S::Userinfo, S::Component, S::FormUrlencoded}},
      {'\\', {S::Userinfo, S::Component, S::FormUrlencoded}},
      {']', {S::Userinfo, S::Component, S::FormUrlencoded}},
      {'|', {S::Userinfo, S::Component, S::FormUrlencoded}},
      {'$', {S::Component, S::FormUrlencoded}},
      {'%', {S::Component, S::FormUrlencoded}},
      {'&', {S::Component, S::FormUrlencoded}},
      {'+', {S::Component, S::FormUrlencoded}},
      {',', {S::Component, S::FormUrlencoded}},
      {'!', {S::FormUrlencoded}},
      {'(', {S::FormUrlencoded}},
      {')', {S::FormUrlencoded}},
      {'~', {S::FormUrlencoded}},
  };
  const std::vector<S> all = {S::C0Control, S::Fragment,  S::Query,     S::SpecialQuery,
                              S::Path,      S::Userinfo,  S::Component, S::FormUrlencoded};
  // The loop covers the whole printable range 0x20 to 0x7E, so an unlisted byte that some set
  // encodes fails the test, just as a wrong row does.
  for (int b = 0x20; b < 0x7F; ++b) {
    std::vector<S> expected;
    for (const Row& row : rows)
      if (row.byte == b) expected = row.sets;
    for (S set : all) {
      const bool want = std::find(expected.begin(), expected.end(), set) != expected.end();
      EXPECT_EQ(in_percent_encode_set(static_cast<unsigned char>(b), set), want)
          << "byte '" << static_cast<char>(b) << "' set " << static_cast<int>(set);
    }
  }
  // C0 controls, DEL and every byte above are in every set.
  for (int b : {0x00, 0x1F, 0x7F, 0x80, 0xFF})
    for (S set : all) EXPECT_TRUE(in_percent_encode_set(static_cast<unsigned char>(b), set)) << b;
}

TEST(PercentEncode, EncodesBytesWithUpperCaseHex) {
  // Path keeps "/" but encodes "?", while Component encodes both. Non-ASCII bytes are encoded one
  // byte at a time.
  EXPECT_EQ(percent_encode("a b\xC3\xA9/?", S::Path), "a%20b%C3%A9/%3F");
  EXPECT_EQ(percent_encode("a b\xC3\xA9/?", S::Component), "a%20b%C3%A9%2F%3F");
  // The length-2 constructor keeps the leading NUL, which C0Control encodes along with DEL.
  EXPECT_EQ(percent_encode(std::string("\0\x7F", 2), S::C0Control), "%00%7F");
  // With SpaceEncoding::Plus a space becomes "+", so a literal "+" must be encoded to stay
  // distinguishable. "~" is encoded here because only the form set contains it.
  EXPECT_EQ(percent_encode("a b+c~", S::FormUrlencoded, SpaceEncoding::Plus), "a+b%2Bc%7E");
  EXPECT_EQ(percent_encode("", S::Path), "");
}

// Only "%" followed by two hex digits of either case becomes a byte, and that byte may be NUL or
// above 0x7F. Any other "%" is copied as it stands.
TEST(PercentDecode, DecodesOnlyTwoHexDigitEscapes) {
  EXPECT_EQ(percent_decode("%41%62c"), "Abc");
  // "%zz" and "%4%" lack two hex digits after the "%", and the final "%" has none.
  EXPECT_EQ(percent_decode("%zz%4%"), "%zz%4%");
  EXPECT_EQ(percent_decode("%c3%A9"), "\xC3\xA9");
  EXPECT_EQ(percent_decode("%00%FF"), std::string("\0\xFF", 2));
  EXPECT_EQ(percent_decode("100%"), "100%");
}

TEST(Utf8Lossy, ReplacesEachMaximalInvalidSubpart) {
  // r is the three-byte replacement sequence that each invalid subpart turns into.
  const std::string r = "\xEF\xBF\xBD";
  // Each maximal invalid subpart becomes one r. A truncated sequence that starts well is a single
  // subpart, while a byte that can neither start nor continue a sequence is a subpart of its own.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"\xC3\xA9\xF0\x9F\x98\x80", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xF0\x90\x80", r},                // truncated 4-byte sequence: one
      {"\xF0\x90\x80x", r + "x"},
      {"\xE2\x82", r},
      {"\xED\xA0\x80", r + r + r},        // surrogate: lead, then two strays
      {"\xC0\xAF", r + r},                // overlong
      {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
      {"\x80\xBF", r + r},
      {"\xC3", r},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(utf8_lossy(in), out) << testing::PrintToString(in);
    // is_valid_utf8 must be true exactly when lossy decoding leaves the input unchanged, which
    // ties the two functions to the same rules.
    EXPECT_EQ(is_valid_utf8(in), in == out) << testing::PrintToString(in);
  }
}

}  // namespace

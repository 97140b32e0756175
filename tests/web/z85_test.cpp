#include "web/z85.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace lindevaart::web {
namespace {

TEST(Z85, EncodesTheTestVectorOfRfc32) {
  const std::array<std::uint8_t, 8> bytes{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  auto text = z85_encode(bytes);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "HelloWorld");
}

TEST(Z85, EncodesExtremesAndEmptyInput) {
  EXPECT_EQ(z85_encode(std::vector<std::uint8_t>{}).value(), "");
  EXPECT_EQ(z85_encode(std::vector<std::uint8_t>(4, 0x00)).value(), "00000");
  // 2^32 - 1 = 84 * 85^4 + ... : the highest group uses the characters near the end of the alphabet.
  EXPECT_EQ(z85_encode(std::vector<std::uint8_t>(4, 0xFF)).value(), "%nSc0");
  // A 16-byte key becomes 20 printable characters.
  std::vector<std::uint8_t> key(16);
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(i * 17);
  auto text = z85_encode(key);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->size(), 20u);
  EXPECT_EQ(text->find_first_of("\"'\\ \n"), std::string::npos);
}

TEST(Z85, RefusesLengthsThatAreNotAMultipleOfFour) {
  for (std::size_t n : {1u, 2u, 3u, 5u, 15u, 17u}) {
    auto text = z85_encode(std::vector<std::uint8_t>(n, 0x41));
    ASSERT_FALSE(text.has_value()) << n;
    EXPECT_FALSE(text.error().message.empty());
  }
}

}  // namespace
}  // namespace lindevaart::web

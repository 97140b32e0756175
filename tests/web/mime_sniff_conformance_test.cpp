// web-platform-tests mimesniff/mime-type-sniffing/resources/unknown-mime-types.json,
// read unmodified: each payload is sniffed as a resource of unknown type.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "web/mime_sniff.h"

namespace lindevaart::web {
namespace {

std::string hex_bytes(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

TEST(MimeSniffConformance, UnknownMimeTypes) {
  std::ifstream file(LINDEVAART_WPT_DIR "/unknown-mime-types.json");
  ASSERT_TRUE(file) << "missing " LINDEVAART_WPT_DIR "/unknown-mime-types.json";
  const auto cases = nlohmann::json::parse(file);
  int run = 0;
  for (const auto& c : cases) {
    if (!c.is_object()) continue;  // section comments
    // A case that sends a Content-Type is not about the unknown-type rules.
    if (!c.value("headers", nlohmann::json::array()).empty()) continue;
    const std::string description = c.at("description");
    const std::string payload = hex_bytes(c.at("payload"));
    EXPECT_EQ(sniff_mime_type(payload, SniffScriptable::Yes),
              c.at("expected_mime_type").get<std::string>())
        << description;
    ++run;
  }
  EXPECT_EQ(run, 79);
}

}  // namespace
}  // namespace lindevaart::web

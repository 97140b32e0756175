// Answers written into the page as scripts.
#include <gtest/gtest.h>

#include "bridge/callback_script.h"
#include "js_literal.h"

namespace lindevaart::bridge {
namespace {

using testing::parse_js_string_literal;

TEST(CallbackScript, SingleQuotedLiteralReadsBackAsTheSameText) {
  const std::string hostile[] = {
      "",
      "plain",
      "it's a \"quote\" and a \\ backslash",
      "</script><script>alert(1)</script>",
      "line\nbreak\rand\ttab",
      "separators \xE2\x80\xA8 and \xE2\x80\xA9 end",
      std::string("nul \0 byte", 10),
      "\\'; alert(1); '",
      "\x7F \x1B[31m",
      "caf\xC3\xA9 \xF0\x9F\x98\x80",
  };
  for (const auto& text : hostile) {
    const std::string literal = js_single_quoted(text);
    // The literal may not contain "</", so placing it inside an HTML script element can never
    // close that element early.
    EXPECT_EQ(literal.find("</"), std::string::npos) << literal;
    // Reading the literal back as JavaScript must give the original bytes, including the NUL byte,
    // quotes, backslashes and non-ASCII text.
    EXPECT_EQ(parse_js_string_literal(literal), text) << literal;
  }
}

TEST(CallbackScript, JsonParseFormAboveTheThreshold) {
  // Exactly 10,240 bytes stays a literal; one more byte is parsed.
  const std::string at = "[\"" + std::string(JsonParseThreshold - 4, 'a') + "\"]";
  // The brackets and quotes add four bytes, so 10,236 'a's make exactly the threshold; `over`
  // below has one byte more.
  ASSERT_EQ(at.size(), JsonParseThreshold);
  EXPECT_EQ(json_expression(at), at);
  const std::string over = "[\"" + std::string(JsonParseThreshold - 3, 'a') + "\"]";
  const std::string expression = json_expression(over);
  ASSERT_TRUE(expression.starts_with("JSON.parse('"));
  ASSERT_TRUE(expression.ends_with("')"));
  // "JSON.parse(" is 11 characters, so the literal starts at index 11, and the length of size
  // minus 12 also drops the closing parenthesis.
  EXPECT_EQ(parse_js_string_literal(expression.substr(11, expression.size() - 12)), over);

  // Only objects and arrays are wrapped.
  const std::string long_string = "\"" + std::string(JsonParseThreshold + 10, 'b') + "\"";
  // This JSON string of threshold plus 12 bytes stays as it is, since it is neither an object nor
  // an array.
  EXPECT_EQ(json_expression(long_string), long_string);
  const std::string object = "{\"k\":\"" + std::string(JsonParseThreshold, 'c') + "\"}";
  EXPECT_TRUE(json_expression(object).starts_with("JSON.parse('{"));
}

TEST(CallbackScript, HostileStringInALargeReplyKeepsItsValue) {
  const std::string hostile = "'\\\"</script>\xE2\x80\xA8\n";
  // The filler of threshold bytes pushes the array over the limit, so the reply takes the
  // JSON.parse form.
  Json value = Json::array({hostile, std::string(JsonParseThreshold, 'x')});
  const std::string script = reply_script(1, 2, CallReply::ok(value));
  const std::string prefix = "window.__ZELTO_INTERNALS__.runCallback(1, JSON.parse(";
  ASSERT_TRUE(script.starts_with(prefix)) << script.substr(0, 80);
  // Dropping the prefix and the two closing parentheses leaves just the quoted literal.
  const std::string literal = script.substr(prefix.size(), script.size() - prefix.size() - 2);
  auto json_text = parse_js_string_literal(literal);
  ASSERT_TRUE(json_text);
  EXPECT_EQ(Json::parse(*json_text), value);
}

TEST(CallbackScript, ReplyScripts) {
  // A success goes to the first callback id and an error to the second; raw bytes print as a JSON
  // array of numbers.
  EXPECT_EQ(reply_script(5, 6, CallReply::ok(Json{{"a", nullptr}})),
            R"(window.__ZELTO_INTERNALS__.runCallback(5, {"a":null}))");
  EXPECT_EQ(reply_script(5, 6, CallReply::raw({0, 128, 255})),
            "window.__ZELTO_INTERNALS__.runCallback(5, [0,128,255])");
  EXPECT_EQ(reply_script(5, 6, CallReply::error("Command x not allowed by ACL")),
            R"(window.__ZELTO_INTERNALS__.runCallback(6, "Command x not allowed by ACL"))");
  // An error text that is not UTF-8 still gives a valid script.
  EXPECT_EQ(reply_script(5, 6, CallReply::error("\xFF")),
            "window.__ZELTO_INTERNALS__.runCallback(6, \"\xEF\xBF\xBD\")");
}

}  // namespace
}  // namespace lindevaart::bridge

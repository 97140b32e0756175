// Decoding of message-channel envelopes.
#include <gtest/gtest.h>

#include "bridge/message_transport.h"

namespace lindevaart::bridge {
namespace {

// The envelope carries the largest 32-bit callback id, 4294967295, and an options object with
// headers. The checks show that header lookup ignores letter case ("X-Test" is found as "x-test")
// and that a message-channel envelope leaves origin empty.
TEST(MessageTransport, DecodesAnEnvelope) {
  auto call = decode_envelope(
      R"({"cmd":"plugin:event|emit","callback":4294967295,"error":7,)"
      R"("options":{"headers":{"X-Test":"1"},"customProtocolIpcBlocked":true},)"
      R"("payload":{"event":"a"},"__ZELTO_INVOKE_KEY__":"key"})");
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(call->command, "plugin:event|emit");
  EXPECT_EQ(call->callback, 4294967295u);
  EXPECT_EQ(call->error, 7u);
  EXPECT_EQ(*call->headers.find("x-test"), "1");
  EXPECT_EQ(std::get<Json>(call->body), (Json{{"event", "a"}}));
  EXPECT_EQ(call->invoke_key, "key");
  EXPECT_TRUE(call->origin.empty());
}

// Without options the decode still succeeds, and a payload that is an array rather than an object
// is kept as Json.
TEST(MessageTransport, OptionsMayBeAbsentAndPayloadAnything) {
  auto call = decode_envelope(
      R"({"cmd":"c","callback":1,"error":2,"payload":[1,2],"__ZELTO_INVOKE_KEY__":"k"})");
  ASSERT_TRUE(call);
  EXPECT_EQ(std::get<Json>(call->body), Json::parse("[1,2]"));
}

// Each case names only a part that the error message must contain, so the wording around it may
// change. The three callback cases cover a negative number, one past the 32-bit maximum, and a
// fraction.
TEST(MessageTransport, RefusesMalformedEnvelopes) {
  struct Case {
    const char* text;
    const char* message_part;
  };
  const Case cases[] = {
      {"", "parse error"},
      {"{", "parse error"},
      {"\"\xFF\"", "parse error"},
      {"[]", "invoke message object"},
      {R"({"callback":1,"error":2,"payload":{},"__ZELTO_INVOKE_KEY__":"k"})", "missing field `cmd`"},
      {R"({"cmd":1,"callback":1,"error":2,"payload":{},"__ZELTO_INVOKE_KEY__":"k"})", "`cmd`"},
      {R"({"cmd":"c","callback":-1,"error":2,"payload":{},"__ZELTO_INVOKE_KEY__":"k"})", "`callback`"},
      {R"({"cmd":"c","callback":4294967296,"error":2,"payload":{},"__ZELTO_INVOKE_KEY__":"k"})", "`callback`"},
      {R"({"cmd":"c","callback":1.5,"error":2,"payload":{},"__ZELTO_INVOKE_KEY__":"k"})", "`callback`"},
      {R"({"cmd":"c","callback":1,"payload":{},"__ZELTO_INVOKE_KEY__":"k"})", "missing field `error`"},
      {R"({"cmd":"c","callback":1,"error":2,"__ZELTO_INVOKE_KEY__":"k"})", "missing field `payload`"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{}})", "missing field `__ZELTO_INVOKE_KEY__`"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{},"__ZELTO_INVOKE_KEY__":5})", "`__ZELTO_INVOKE_KEY__`"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{},"options":3,"__ZELTO_INVOKE_KEY__":"k"})", "`options`"},
      {R"({"cmd":"c","callback":1,"error":2,"payload":{},"options":{"headers":{"a":1}},"__ZELTO_INVOKE_KEY__":"k"})", "`headers`"},
  };
  for (const auto& c : cases) {
    auto call = decode_envelope(c.text);
    ASSERT_FALSE(call) << c.text;
    EXPECT_NE(call.error().message.find(c.message_part), std::string::npos)
        << c.text << " -> " << call.error().message;
  }
}

// 100000 opening brackets followed by as many closing ones are valid JSON. They are refused only
// for their depth, with exactly this message.
TEST(MessageTransport, DeeplyNestedPayloadsAreRefused) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  auto call = decode_envelope(R"({"cmd":"c","callback":1,"error":2,"payload":)" + deep +
                              R"(,"__ZELTO_INVOKE_KEY__":"k"})");
  ASSERT_FALSE(call);
  EXPECT_EQ(call.error().message, "recursion limit exceeded");
}

// The expected script shows the quote and the newline escaped as in a JSON string passed to
// console.error.
TEST(MessageTransport, ErrorScriptCarriesTheMessageAsAJsonString) {
  EXPECT_EQ(envelope_error_script("bad \"x\"\n"), R"(console.error("bad \"x\"\n"))");
}

}  // namespace
}  // namespace lindevaart::bridge

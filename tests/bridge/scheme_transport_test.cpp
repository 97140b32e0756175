// Decoding of "ipc" scheme requests and the encoding of their answers.
#include <gtest/gtest.h>

#include "bridge/scheme_transport.h"

namespace lindevaart::bridge {
namespace {

using platform::Headers;
using platform::SchemeRequest;

// Used both as the Zelto-Invoke-Key header sent and as the invoke_key expected on the decoded
// call.
constexpr const char* Key = "0123456789abcdefghij";

// The baseline every case starts from: a POST to a percent-encoded command path, with JSON content
// type and all four required headers set to valid values. Each test breaks one part of it.
SchemeRequest valid_request() {
  SchemeRequest request;
  request.url = "ipc://localhost/plugin%3Adialog%7Csave";
  request.method = "POST";
  request.headers = Headers{{"Content-Type", "application/json"},
                            {"Zelto-Invoke-Key", Key},
                            {"Origin", "https://localhost:8443"},
                            {"Zelto-Callback", "12"},
                            {"Zelto-Error", "13"}};
  const std::string body = R"({"defaultPath":"/tmp/x"})";
  request.body.assign(body.begin(), body.end());
  return request;
}

// Folds a result into one comparable string, "<decoded>" on success or the error message
// otherwise, so both outcomes can be checked with EXPECT_EQ.
std::string error_of(SchemeRequest request) {
  auto call = decode_scheme_request(std::move(request));
  return call ? std::string("<decoded>") : call.error().message;
}

// Removes one header by rebuilding the list without it.
SchemeRequest without(SchemeRequest request, std::string_view name) {
  Headers kept;
  // The comparison is exact, so name must be spelled as valid_request wrote the header.
  for (const auto& [n, v] : request.headers.entries())
    if (n != name) kept.add(n, v);
  request.headers = kept;
  return request;
}

// Returns a copy of request with header `name` set through Headers::set. The request is taken by
// value so calls can nest, as in with(with(...)).
SchemeRequest with(SchemeRequest request, std::string name, std::string value) {
  request.headers.set(std::move(name), std::move(value));
  return request;
}

std::string text(const platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(SchemeTransport, DecodesAValidCall) {
  auto call = decode_scheme_request(valid_request());
  ASSERT_TRUE(call) << call.error().message;
  EXPECT_EQ(call->command, "plugin:dialog|save");  // %3A and %7C decoded first
  EXPECT_EQ(call->callback, 12u);
  EXPECT_EQ(call->error, 13u);
  EXPECT_EQ(call->origin, "https://localhost:8443");
  EXPECT_EQ(call->invoke_key, Key);
  EXPECT_EQ(std::get<Json>(call->body), (Json{{"defaultPath", "/tmp/x"}}));
  // Scheme calls keep every request header in call->headers, including the transport's own
  // Zelto-Callback, which is found here by its lowercase name.
  ASSERT_NE(call->headers.find("zelto-callback"), nullptr);
}

// "%FF" decodes to a byte that is not valid UTF-8 and becomes the three-byte replacement character
// U+FFFD. The query and the fragment are not part of the command, and a URL with no path gives an
// empty command.
TEST(SchemeTransport, CommandIsThePercentDecodedPathWithReplacementForBadUtf8) {
  auto request = valid_request();
  request.url = "ipc://localhost/a%FFb?query#hash";
  auto call = decode_scheme_request(std::move(request));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "a\xEF\xBF\xBD" "b");
  // The request was moved from, so it is reassigned before being used again.
  request = valid_request();
  request.url = "ipc://localhost";
  call = decode_scheme_request(std::move(request));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->command, "");
}

// Each case breaks one thing; with several broken, the earliest check wins.
TEST(SchemeTransport, HeaderErrorsInOrder) {
  struct Case {
    const char* what;
    SchemeRequest request;
    std::string message;
  };
  // The cases with two headers removed show that the key is checked before the origin and the
  // callback before the error. "text/plain" passes the media-type syntax check and is refused only
  // as unsupported.
  const Case cases[] = {
      {"content type not a media type", with(valid_request(), "Content-Type", "json"),
       "unknown content type"},
      {"content type not visible ASCII", with(valid_request(), "Content-Type", "application/json\x01"),
       "unknown content type"},
      {"missing key", without(valid_request(), "Zelto-Invoke-Key"), "missing Zelto-Invoke-Key header"},
      {"missing key and origin", without(without(valid_request(), "Zelto-Invoke-Key"), "Origin"),
       "missing Zelto-Invoke-Key header"},
      {"key not visible ASCII", with(valid_request(), "Zelto-Invoke-Key", "k\xC3\xA9y"),
       "Zelto invoke key header value must be a string"},
      {"missing origin", without(valid_request(), "Origin"), "missing Origin header"},
      {"origin not visible ASCII", with(valid_request(), "Origin", "https://h\x7F"),
       "Origin header value must be a string"},
      {"origin not a URL", with(valid_request(), "Origin", "null"), "Origin header is not a valid URL"},
      {"missing callback", without(valid_request(), "Zelto-Callback"), "missing Zelto-Callback header"},
      {"callback not visible ASCII", with(valid_request(), "Zelto-Callback", "1\n"),
       "Zelto callback header value must be a string"},
      {"callback over 32 bits", with(valid_request(), "Zelto-Callback", "4294967296"),
       "Zelto callback header value must be a numeric string"},
      {"callback negative", with(valid_request(), "Zelto-Callback", "-1"),
       "Zelto callback header value must be a numeric string"},
      {"callback empty", with(valid_request(), "Zelto-Callback", ""),
       "Zelto callback header value must be a numeric string"},
      {"callback with space", with(valid_request(), "Zelto-Callback", " 1"),
       "Zelto callback header value must be a numeric string"},
      {"missing callback and error", without(without(valid_request(), "Zelto-Callback"), "Zelto-Error"),
       "missing Zelto-Callback header"},
      {"missing error", without(valid_request(), "Zelto-Error"), "missing Zelto-Error header"},
      {"error not visible ASCII", with(valid_request(), "Zelto-Error", "\xFF"),
       "Zelto error header value must be a string"},
      {"error not a number", with(valid_request(), "Zelto-Error", "1e3"),
       "Zelto error header value must be a numeric string"},
      {"other content type", with(valid_request(), "Content-Type", "text/plain"),
       "content type text/plain is not implemented"},
  };
  // Each failure names its case through c.what, so one wrong message points to the input that
  // broke.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.request), c.message) << c.what;
}

// 4294967295 is the largest accepted id; one more is refused in HeaderErrorsInOrder. Leading zeros
// are allowed, so "000042" reads as 42.
TEST(SchemeTransport, CallbackIdsUpTo32Bits) {
  auto call = decode_scheme_request(with(with(valid_request(), "Zelto-Callback", "4294967295"),
                                         "Zelto-Error", "0"));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->callback, 4294967295u);
  EXPECT_EQ(call->error, 0u);
  call = decode_scheme_request(with(valid_request(), "Zelto-Callback", "000042"));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->callback, 42u);
}

TEST(SchemeTransport, BodyByContentType) {
  // Empty JSON body and empty JSON object: both an empty object.
  auto request = valid_request();
  request.body.clear();
  // Each decode takes its request by move, so every variant is built fresh from valid_request.
  auto call = decode_scheme_request(std::move(request));
  ASSERT_TRUE(call);
  EXPECT_EQ(std::get<Json>(call->body), Json::object());
  request = valid_request();
  request.body = {'{', '}'};
  call = decode_scheme_request(std::move(request));
  ASSERT_TRUE(call);
  EXPECT_EQ(std::get<Json>(call->body), Json::object());

  // Absent content type: raw bytes, kept as they are.
  request = without(valid_request(), "Content-Type");
  request.body = {0, 1, 255};
  call = decode_scheme_request(std::move(request));
  ASSERT_TRUE(call);
  // Without a Content-Type the body is not parsed, so the bytes 0, 1 and 255 pass through
  // unchanged.
  EXPECT_EQ(std::get<platform::Bytes>(call->body), (platform::Bytes{0, 1, 255}));

  // Parameters and letter case do not change the type.
  call = decode_scheme_request(with(valid_request(), "Content-Type", "Application/JSON; charset=utf-8"));
  ASSERT_TRUE(call);
  EXPECT_TRUE(std::holds_alternative<Json>(call->body));

  // A body that is not JSON: the parser's message.
  request = valid_request();
  request.body = {'{', 'x'};
  const std::string message = error_of(std::move(request));
  // Only "parse error" is required, because the rest of the text comes from the JSON parser.
  EXPECT_NE(message.find("parse error"), std::string::npos) << message;
}

TEST(SchemeTransport, DeeplyNestedBodiesAreRefused) {
  auto body_of = [](std::string text) {
    auto request = valid_request();
    request.body.assign(text.begin(), text.end());
    return request;
  };
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  // Exactly MaxJsonDepth nested arrays is the deepest accepted body; the next line shows that one
  // level more is refused, so the limit is inclusive.
  EXPECT_EQ(error_of(body_of(nested(MaxJsonDepth))), "<decoded>");
  EXPECT_EQ(error_of(body_of(nested(MaxJsonDepth + 1))), "recursion limit exceeded");
  // A million levels: refused before anything copies or writes the value.
  EXPECT_EQ(error_of(body_of(nested(1000000))), "recursion limit exceeded");
  // Brackets inside strings do not count.
  EXPECT_EQ(error_of(body_of("[\"" + std::string(1000, '[') + "\\\"\"]")), "<decoded>");
}

// Ok and error answers both use status 200 and differ only in the Zelto-Response header. A
// transport failure gets 500 and no Zelto-Response header. Every response, including the preflight
// and the 405, carries the CORS headers checked in the final loop.
TEST(SchemeTransport, ReplyResponses) {
  auto ok = reply_response(CallReply::ok(Json{{"a", 1}}));
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(*ok.headers.find("Zelto-Response"), "ok");
  EXPECT_EQ(*ok.headers.find("Content-Type"), "application/json");
  EXPECT_EQ(text(ok.body), R"({"a":1})");

  auto raw = reply_response(CallReply::raw({1, 2}));
  EXPECT_EQ(*raw.headers.find("Zelto-Response"), "ok");
  EXPECT_EQ(*raw.headers.find("Content-Type"), "application/octet-stream");
  EXPECT_EQ(raw.body, (platform::Bytes{1, 2}));

  // An error message is sent as a JSON string, so its quotes come back escaped.
  auto error = reply_response(CallReply::error("nope \"x\""));
  EXPECT_EQ(error.status, 200);
  EXPECT_EQ(*error.headers.find("Zelto-Response"), "error");
  EXPECT_EQ(*error.headers.find("Content-Type"), "application/json");
  EXPECT_EQ(text(error.body), R"("nope \"x\"")");

  auto failure = failure_response("missing Origin header");
  EXPECT_EQ(failure.status, 500);
  EXPECT_EQ(*failure.headers.find("Content-Type"), "text/plain");
  EXPECT_EQ(failure.headers.find("Zelto-Response"), nullptr);
  EXPECT_EQ(text(failure.body), "missing Origin header");

  auto preflight = preflight_response();
  EXPECT_EQ(preflight.status, 200);
  EXPECT_TRUE(preflight.body.empty());
  EXPECT_EQ(*preflight.headers.find("Access-Control-Allow-Headers"), "*");

  auto refused = method_not_allowed_response();
  EXPECT_EQ(refused.status, 405);
  EXPECT_EQ(*refused.headers.find("Content-Type"), "text/plain");
  EXPECT_EQ(text(refused.body), "only POST and OPTIONS are allowed");

  for (const auto* response : {&ok, &raw, &error, &failure, &preflight, &refused}) {
    EXPECT_EQ(*response->headers.find("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(*response->headers.find("Access-Control-Expose-Headers"), "Zelto-Response");
  }
}

// CallReply::ok turns its value into JSON text at once. A string holding the byte 0xFF is not
// valid UTF-8 and cannot become JSON text, so the reply is a Failure whose message mentions UTF-8.
TEST(SchemeTransport, UnserialisableReplyBecomesAnError) {
  auto reply = CallReply::ok(Json(std::string("\xFF")));
  ASSERT_FALSE(reply.is_ok());
  const auto& value = std::get<CallReply::Failure>(reply.result).value;
  ASSERT_TRUE(value.is_string());
  EXPECT_NE(value.get<std::string>().find("UTF-8"), std::string::npos);
}

}  // namespace
}  // namespace lindevaart::bridge

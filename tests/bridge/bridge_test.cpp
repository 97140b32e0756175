// The bridge end to end on the headless platform: both transports, the key,
// authorization, dispatch, events and channels.
#include <gtest/gtest.h>

#include "bridge/channel.h"
#include "bridge/page_scripts.h"
#include "test_app.h"
#include "web/percent.h"

namespace lindevaart::bridge {
namespace {

using platform::Headers;
using platform::SchemeRequest;
using platform::SchemeResponse;
using testing::EchoService;
using testing::ProductionOrigin;
using testing::TestApp;

// Copies the raw body bytes into a string, embedded NULs included.
std::string text(const platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A missing response leaves status 0 and all strings empty.
struct Answer {
  int status = 0;
  std::string response;  // "Zelto-Response", empty when absent
  std::string body;
  [[nodiscard]] Json json() const { return Json::parse(body); }
};

// Each test gets a fresh TestApp, started with three echo services and one window labelled "main".
class BridgeTest : public ::testing::Test {
 protected:
  // Registers echo services for dialog, fs and opener with their command lists, then opens the
  // page at the production origin. The ASSERT stops the test there if the window fails to open.
  void SetUp() override {
    std::vector<std::unique_ptr<Service>> services;
    services.push_back(std::make_unique<EchoService>("dialog", std::vector<std::string>{"save"}));
    services.push_back(std::make_unique<EchoService>(
        "fs", std::vector<std::string>{"open", "write", "write_file"}));
    services.push_back(std::make_unique<EchoService>("opener", std::vector<std::string>{"open_url"}));
    app.start(std::move(services));
    ASSERT_TRUE(app.open_window("main", std::string(ProductionOrigin) + "/new"));
  }

  // The command is percent-encoded into the path, so the ':' and '|' of "plugin:fs|write_file" are
  // escaped. The headers carry callback 1, error 2 and the app's current invoke key.
  SchemeRequest request(std::string_view command, const Json& body,
                        std::string origin = ProductionOrigin) {
    SchemeRequest r;
    r.url = "ipc://localhost/" + web::percent_encode(command, web::PercentEncodeSet::Component);
    r.method = "POST";
    r.headers = Headers{{"Content-Type", "application/json"}, {"Zelto-Callback", "1"},
                        {"Zelto-Error", "2"},                  {"Zelto-Invoke-Key", app.key},
                        {"Origin", std::move(origin)}};
    const std::string json = body.dump();
    r.body.assign(json.begin(), json.end());
    return r;
  }

  // The Zelto-Response header is left empty when absent, so tests can compare it with a plain
  // equality check.
  Answer send(SchemeRequest r) {
    auto response = app.webview().request(std::move(r));
    if (!response) return {};
    const std::string* zelto = response->headers.find("Zelto-Response");
    return {response->status, zelto ? *zelto : "", text(response->body)};
  }

  // The default body is an empty JSON object and the default origin is the production one.
  Answer call(std::string_view command, const Json& body = Json::object(),
              std::string origin = ProductionOrigin) {
    return send(request(command, body, std::move(origin)));
  }

  // Posts an envelope over the message channel; answers the runCallback
  // script that came back for it.
  std::string post(std::string_view command, const Json& payload, std::uint32_t callback) {
    // Uses callback + 1 as the error id, so one call covers both the success and failure script.
    Json envelope{{"cmd", command}, {"callback", callback}, {"error", callback + 1},
                  {"payload", payload}, {"options", {{"customProtocolIpcBlocked", true}}},
                  {"__ZELTO_INVOKE_KEY__", app.key}};
    app.webview().post_message(envelope.dump());
    // The trailing ", " keeps callback 1 from matching a script for callback 10 or 11.
    const std::string ok = "runCallback(" + std::to_string(callback) + ", ";
    const std::string error = "runCallback(" + std::to_string(callback + 1) + ", ";
    auto script = app.webview().wait_for_script([&](const std::string& s) {
      return s.find(ok) != std::string::npos || s.find(error) != std::string::npos;
    });
    // A missing script reads as "<no answer>", which fails any starts_with check in the caller.
    return script.value_or("<no answer>");
  }

  TestApp app;
};

// Checks the fixed order of the injected document-start scripts.
TEST_F(BridgeTest, InjectsTheScriptsInOrder) {
  const auto& scripts = app.webview().document_start_scripts();
  ASSERT_GE(scripts.size(), 8u);
  EXPECT_NE(scripts[0].find("'isZelto'"), std::string::npos);
  EXPECT_NE(scripts[1].find("const invokeKey = \"" + app.key + "\";"), std::string::npos);
  EXPECT_NE(scripts[1].find("const osName = \"macos\";"), std::string::npos);
  EXPECT_NE(scripts[2].find("currentWindow: { label: \"main\" }"), std::string::npos);
  EXPECT_NE(scripts[3].find("__ZELTO_PATTERN__"), std::string::npos);
  // Service scripts in registration order: path, event, window, webview.
  EXPECT_EQ(scripts[4], path_script());
  EXPECT_EQ(scripts[5], event_script());
  EXPECT_EQ(scripts[6], drag_region_script());
  EXPECT_EQ(scripts[7], print_script());
  // The key is written once, and nowhere else.
  int found = 0;
  // Restarts the search one past each hit, so every occurrence in every script is counted; only
  // scripts[1] should hold one.
  for (const auto& script : scripts)
    for (auto at = script.find(app.key); at != std::string::npos; at = script.find(app.key, at + 1))
      ++found;
  EXPECT_EQ(found, 1);
}

TEST_F(BridgeTest, GrantedCommandReachesItsHandlerWithScopes) {
  // A command from the production origin: the handler sees the command without its plugin prefix,
  // the window and webview labels, the body, and the scope granted for it.
  auto answer = call("plugin:fs|write_file", Json{{"x", 1}});
  ASSERT_EQ(answer.status, 200);
  ASSERT_EQ(answer.response, "ok") << answer.body;
  const Json echo = answer.json();
  EXPECT_EQ(echo["command"], "write_file");
  EXPECT_EQ(echo["window"], "main");
  EXPECT_EQ(echo["webview"], "main");
  EXPECT_EQ(echo["json"], (Json{{"x", 1}}));
  EXPECT_EQ(echo["commandScope"], Json::parse(R"([{"path":"**"}])"));
  EXPECT_EQ(echo["globalScope"], Json::array());
  EXPECT_EQ(echo["onMainThread"], false);  // a task on the runtime

  // Another origin that is granted the opener permission: the scopes come from the global list and
  // the command scope is empty.
  answer = call("plugin:opener|open_url", Json{{"url", "https://example.com"}},
                "https://localhost:8444");
  ASSERT_EQ(answer.response, "ok") << answer.body;
  EXPECT_EQ(answer.json()["globalScope"],
            Json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
  EXPECT_EQ(answer.json()["commandScope"], Json::array());
}

TEST_F(BridgeTest, RawBodiesAndExtraHeadersReachTheHandler) {
  auto r = request("plugin:fs|write_file", Json());
  r.headers.set("Content-Type", "application/octet-stream");
  r.headers.set("X-Test", "yes");
  // The explicit length keeps the NUL byte in the expected string; without it the std::string
  // would stop at "hi".
  r.body = {'h', 'i', 0};
  auto answer = send(std::move(r));
  ASSERT_EQ(answer.response, "ok") << answer.body;
  EXPECT_EQ(answer.json()["bytes"], std::string("hi\0", 3));
  EXPECT_EQ(answer.json()["header"], "yes");
}

TEST_F(BridgeTest, RefusalsFromARemoteOrigin) {
  // EchoService::calls counts handler runs across all echo services, so an unchanged count shows
  // no refused command ran.
  const int before = EchoService::calls;
  // Includes a case change ("Save"), unknown services, and commands with no or incomplete plugin
  // prefix. Each must be refused at the ACL with status 200, an "error" response and the message
  // as a JSON string.
  for (const char* command : {"plugin:app|version", "plugin:window|title", "plugin:path|resolve",
                              "plugin:dialog|Save", "plugin:dialog|message", "plugin:nothing|here",
                              "plugin:tray|new", "nothing", "plugin:dialog"}) {
    auto answer = call(command);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.response, "error");
    EXPECT_EQ(answer.json(), std::string("Command ") + command + " not allowed by ACL");
  }
  // Other hosts, http, other ports, subdomains: nothing at all.
  for (const char* origin : {"https://127.0.0.1:8443", "http://localhost:8443",
                             "https://localhost:8445", "https://a.localhost:8443"}) {
    auto answer = call("plugin:dialog|save", Json::object(), origin);
    EXPECT_EQ(answer.json(), "Command plugin:dialog|save not allowed by ACL") << origin;
    answer = call("plugin:event|listen", Json::object(), origin);
    EXPECT_EQ(answer.json(), "Command plugin:event|listen not allowed by ACL") << origin;
  }
  EXPECT_EQ(EchoService::calls, before);
}

TEST_F(BridgeTest, DispatchFromTheLocalOrigin) {
  // From the local origin the ACL admits more, so each message tells which stage refused: the ACL,
  // the service lookup, the command lookup or argument decoding.
  const std::string local = "zelto://localhost";
  EXPECT_EQ(call("plugin:app|version", Json::object(), local).json(), "0.1.1");
  EXPECT_EQ(call("plugin:app|name", Json::object(), local).json(), "Lindevaart");
  // Granted, but no such service.
  EXPECT_EQ(call("plugin:tray|new", Json::object(), local).json(), "plugin tray not found");
  // Granted, service known, command unknown to it.
  EXPECT_EQ(call("plugin:window|theme", Json::object(), local).json(), "Command theme not found");
  // Not granted to anyone.
  EXPECT_EQ(call("plugin:window|start_dragging", Json::object(), local).json(),
            "Command plugin:window|start_dragging not allowed by ACL");
  // No service prefix: the application's own (empty) command table.
  EXPECT_EQ(call("hello", Json::object(), local).json(), "Command hello not found");
  // Arguments: missing and malformed.
  EXPECT_EQ(call("plugin:path|normalize", Json::object(), local).json(),
            "command normalize missing required key path");
  const std::string malformed = call("plugin:path|normalize", Json{{"path", 5}}, local).json();
  // Only the fixed start of the decoder's message is checked.
  EXPECT_TRUE(malformed.starts_with("invalid args `path` for command `normalize`: ")) << malformed;
  // A local window command does its work.
  auto* window = app.headless().headless_window("main");
  const bool maximized = window->is_maximized();
  // The command toggles, so the check compares with the state before the call rather than with a
  // fixed value.
  auto answer = call("plugin:window|internal_toggle_maximize", Json::object(), local);
  EXPECT_EQ(answer.response, "ok") << answer.body;
  EXPECT_NE(window->is_maximized(), maximized);
}

TEST_F(BridgeTest, DecodingFailuresAnswer500WithTheirText) {
  auto r = request("plugin:dialog|save", Json::object());
  // 4294967296 is 2^32, one more than the largest 32-bit unsigned value. Unlike ACL refusals, the
  // refusal is a plain-text 500 without a Zelto-Response header.
  r.headers.set("Zelto-Callback", "4294967296");
  auto answer = send(std::move(r));
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.body, "Zelto callback header value must be a numeric string");
  EXPECT_EQ(answer.response, "");
}

TEST_F(BridgeTest, PreflightAndOtherMethods) {
  auto r = request("plugin:dialog|save", Json::object());
  r.method = "OPTIONS";
  auto response = app.webview().request(r);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_TRUE(response->body.empty());
  EXPECT_EQ(*response->headers.find("Access-Control-Allow-Headers"), "*");
  EXPECT_EQ(*response->headers.find("Access-Control-Allow-Origin"), "*");
  for (const char* method : {"GET", "PUT", "DELETE", "PATCH"}) {
    // The same request object is reused, with only its method changed.
    r.method = method;
    response = app.webview().request(r);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 405);
    EXPECT_EQ(text(response->body), "only POST and OPTIONS are allowed");
    EXPECT_EQ(*response->headers.find("Access-Control-Expose-Headers"), "Zelto-Response");
  }
}

TEST_F(BridgeTest, WrongKeyGetsNoAnswerRunsNothingAndKeepsTheKeySecret) {
  // A call with a key other than app.key must get no answer and run no handler. It must be logged
  // without printing the real key.
  const int before = EchoService::calls;
  auto wrong = request("plugin:dialog|save", Json::object());
  wrong.headers.set("Zelto-Invoke-Key", "00000000000000000000");
  // Stays empty unless the bridge answers the wrong-key call.
  std::optional<SchemeResponse> wrong_answer;
  ::testing::internal::CaptureStderr();
  app.webview().send_scheme_request(wrong, [&](SchemeResponse r) { wrong_answer = std::move(r); });
  // Calls are taken in order on the main thread: once a later call is
  // answered, the wrong-key call has been judged.
  auto later = call("plugin:dialog|save");
  // Ends the capture before any assertion, so failure messages print normally.
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(later.response, "ok");
  // Runs pending main-thread work, so a late answer to the wrong-key call would show up here.
  app.headless().pump();
  EXPECT_FALSE(wrong_answer.has_value());
  // Only the later call reached a handler.
  EXPECT_EQ(EchoService::calls, before + 1);
  EXPECT_NE(errors.find("wrong invoke key"), std::string::npos) << errors;
  EXPECT_EQ(errors.find(app.key), std::string::npos);

  // The same over the message channel: no script comes back.
  app.webview().clear_evaluated_scripts();
  // An envelope with a wrong key and callback ids 50 and 51. As with the scheme call above, the
  // valid post with id 60 that follows marks that it has been judged.
  Json envelope{{"cmd", "plugin:dialog|save"}, {"callback", 50}, {"error", 51},
                {"payload", Json::object()}, {"__ZELTO_INVOKE_KEY__", "x"}};
  ::testing::internal::CaptureStderr();
  app.webview().post_message(envelope.dump());
  (void)post("plugin:dialog|save", Json::object(), 60);
  ::testing::internal::GetCapturedStderr();
  // "runCallback(5" matches ids 50 and 51 but not 60, so only an answer to the wrong-key envelope
  // fails this check.
  for (const auto& script : app.webview().evaluated_scripts())
    EXPECT_EQ(script.find("runCallback(5"), std::string::npos) << script;
  // Two handler runs in all: the later scheme call and the valid post.
  EXPECT_EQ(EchoService::calls, before + 2);
}

TEST_F(BridgeTest, MessageChannelAnswersByScript) {
  // The origin is the page's full address: its path does not matter.
  const std::string ok = post("plugin:dialog|save", Json{{"a", 1}}, 10);
  EXPECT_TRUE(ok.starts_with("window.__ZELTO_INTERNALS__.runCallback(10, {")) << ok;

  // A refusal answers on the error id, here 20 + 1 = 21.
  const std::string refused = post("plugin:app|version", Json::object(), 20);
  EXPECT_EQ(refused,
            R"(window.__ZELTO_INTERNALS__.runCallback(21, "Command plugin:app|version not allowed by ACL"))");

  // A large answer comes as JSON.parse('…').
  const std::string big(20000, 'z');
  // A 20,000-byte payload comes back with its JSON inside a JSON.parse string literal rather than
  // inline.
  const std::string large = post("plugin:dialog|save", Json{{"big", big}}, 30);
  EXPECT_TRUE(large.starts_with("window.__ZELTO_INTERNALS__.runCallback(30, JSON.parse('{")) << large.substr(0, 80);
}

TEST_F(BridgeTest, BadEnvelopeWritesTheParserMessageToTheConsole) {
  // A message that is not JSON still produces a script: console.error with the parser's message as
  // a JSON string.
  app.webview().post_message("{not json");
  auto script = app.webview().wait_for_script(
      [](const std::string& s) { return s.starts_with("console.error("); });
  ASSERT_TRUE(script);
  // "console.error(" is 14 characters; substr(14, size - 15) also drops the closing ')', leaving
  // the JSON string literal.
  const Json message = Json::parse(script->substr(14, script->size() - 15));
  EXPECT_NE(message.get<std::string>().find("parse error"), std::string::npos);
}

TEST_F(BridgeTest, EventsReachListenersThroughTheTargetFilter) {
  // Registers two listeners on "note": one for any target labelled main, one only for the webview
  // main. Each emit then shows which handler ids the page is told to run.
  auto listen = [&](const Json& target, std::uint32_t handler) {
    auto answer = call("plugin:event|listen",
                       Json{{"event", "note"}, {"target", target}, {"handler", handler}});
    EXPECT_EQ(answer.response, "ok") << answer.body;
    // listen answers the new event id.
    return answer.json().get<std::uint32_t>();
  };
  const auto any_label = listen(Json{{"kind", "AnyLabel"}, {"label", "main"}}, 100);
  const auto webview = listen(Json{{"kind", "Webview"}, {"label", "main"}}, 101);
  EXPECT_GT(webview, any_label);
  // The registry entry was made in the page.
  ASSERT_TRUE(app.webview().wait_for_script([&](const std::string& s) {
    return s.find("handlerId: 101") != std::string::npos;
  }));

  // Waits for the first evaluated script containing marker; the id list in that script shows which
  // listeners are called.
  auto delivered_ids = [&](const std::string& marker) {
    auto script = app.webview().wait_for_script(
        [&](const std::string& s) { return s.find(marker) != std::string::npos; });
    EXPECT_TRUE(script) << marker;
    return script.value_or("");
  };

  // A native emit to window main: only the AnyLabel listener matches.
  app.emit("note", Json{{"n", 1}}, ListenTarget{ListenTarget::Kind::Window, "main"});
  std::string script = delivered_ids("payload:{\"n\":1}");
  EXPECT_NE(script.find("[" + std::to_string(any_label) + "]"), std::string::npos) << script;

  // A page emit without a target reaches both listeners.
  auto answer = call("plugin:event|emit", Json{{"event", "note"}, {"payload", {{"n", 2}}}});
  EXPECT_EQ(answer.response, "ok");
  script = delivered_ids("payload:{\"n\":2}");
  EXPECT_NE(script.find("[" + std::to_string(any_label) + "," + std::to_string(webview) + "]"),
            std::string::npos)
      << script;

  // emit_to webview main matches the webview listener and also the AnyLabel listener for the same
  // label.
  answer = call("plugin:event|emit_to", Json{{"target", {{"kind", "Webview"}, {"label", "main"}}},
                                              {"event", "note"}, {"payload", 3}});
  EXPECT_EQ(answer.response, "ok");
  script = delivered_ids("payload:3}");
  EXPECT_NE(script.find("[" + std::to_string(any_label) + "," + std::to_string(webview) + "]"),
            std::string::npos)
      << script;

  // After unlisten the page is told to drop listener any_label, and a global emit then reaches
  // only the webview listener.
  answer = call("plugin:event|unlisten", Json{{"event", "note"}, {"eventId", any_label}});
  EXPECT_EQ(answer.response, "ok");
  delivered_ids("unregisterListener('note', " + std::to_string(any_label) + ")");
  app.emit("note", 4, std::nullopt);
  script = delivered_ids("payload:4}");
  EXPECT_NE(script.find("[" + std::to_string(webview) + "]"), std::string::npos) << script;

  // Event names are checked before listening, and an unknown target kind fails argument decoding.
  EXPECT_EQ(call("plugin:event|listen", Json{{"event", "a b"}, {"target", {{"kind", "Any"}}}, {"handler", 1}}).json(),
            "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
  EXPECT_TRUE(call("plugin:event|emit_to", Json{{"event", "a"}, {"target", {{"kind", "Nope"}}}})
                  .json().get<std::string>().starts_with("invalid args `target` for command `emit_to`: "));
}

TEST_F(BridgeTest, ABurstOfEventsReachesThePageAsOneBatchInOrder) {
  auto answer = call("plugin:event|listen",
                     Json{{"event", "tick"}, {"target", {{"kind", "Any"}}}, {"handler", 5}});
  ASSERT_EQ(answer.response, "ok") << answer.body;
  // The listen call is pumped and its scripts cleared first, so only the emits below are counted.
  app.headless().pump();
  app.webview().clear_evaluated_scripts();

  // Emitted while the main thread is busy: gathered, then run together.
  for (int i = 0; i < 5; ++i) app.emit("tick", i, std::nullopt);
  // Five emits queued before one pump are evaluated as one batch of five, in emit order.
  app.headless().pump();
  EXPECT_EQ(app.webview().script_batches(), (std::vector<std::size_t>{5}));
  const auto scripts = app.webview().evaluated_scripts();
  ASSERT_EQ(scripts.size(), 5u);
  for (int i = 0; i < 5; ++i)
    EXPECT_NE(scripts[i].find("payload:" + std::to_string(i) + "}"), std::string::npos) << scripts[i];

  // One at a time when the main thread keeps up.
  app.emit("tick", 5, std::nullopt);
  // A single emit pumped alone forms a batch of one.
  app.headless().pump();
  EXPECT_EQ(app.webview().script_batches(), (std::vector<std::size_t>{5, 1}));
}

TEST_F(BridgeTest, PageEmitsReachNativeListeners) {
  std::mutex mutex;
  std::vector<Json> seen;
  // A native listener sees the page emit, the page emit_to App (with no payload, arriving as null)
  // and the native emit, in that order. The listener and the final check both touch seen, so both
  // hold the mutex.
  app.listen("native-too", [&](const Json& payload) {
    std::lock_guard lock(mutex);
    seen.push_back(payload);
  });
  EXPECT_EQ(call("plugin:event|emit", Json{{"event", "native-too"}, {"payload", "x"}}).response, "ok");
  EXPECT_EQ(call("plugin:event|emit_to", Json{{"event", "native-too"}, {"target", {{"kind", "App"}}}}).response,
            "ok");
  app.emit("native-too", 7, std::nullopt);
  std::lock_guard lock(mutex);
  EXPECT_EQ(seen, (std::vector<Json>{"x", nullptr, 7}));
}

TEST_F(BridgeTest, ChannelMessagesInlineOrStored) {
  // Sends two JSON messages and two byte messages on either side of the inline limits, closes the
  // channel, then checks how each reached the page.
  auto delivery = app.state().get<PageDelivery>();
  auto queue = app.state().get<ChannelQueue>();
  ASSERT_TRUE(delivery && queue);
  Channel channel(delivery, queue, "main", 77);

  // JSON text of exactly 8,191 bytes goes inline; 8,192 is stored.
  auto json_of_size = [](std::size_t size) { return Json(std::string(size - 2, 'j')); };
  channel.send(json_of_size(InlineJsonLimit - 1));
  channel.send(json_of_size(InlineJsonLimit));
  channel.send(platform::Bytes(InlineBytesLimit - 1, 7));
  channel.send(platform::Bytes(InlineBytesLimit, 8));
  channel.close();
  app.headless().pump();

  std::vector<std::string> scripts;
  // Only scripts mentioning the channel id 77 are kept.
  for (const auto& s : app.webview().evaluated_scripts())
    if (s.find("77") != std::string::npos) scripts.push_back(s);
  // Four messages plus the end marker, with indices 0 to 4 in send order.
  ASSERT_EQ(scripts.size(), 5u);
  EXPECT_TRUE(scripts[0].starts_with("window.__ZELTO_INTERNALS__.runCallback(77, { message: \"jjj"));
  EXPECT_TRUE(scripts[0].ends_with("\", index: 0 })"));
  // A stored message is announced by a script that invokes the channel fetch command with its id
  // in a header.
  EXPECT_TRUE(scripts[1].starts_with("window.__ZELTO_INTERNALS__.invoke('plugin:__ZELTO_CHANNEL__|fetch', null, { headers: { 'Zelto-Channel-Id': '"))
      << scripts[1];
  EXPECT_NE(scripts[1].find("{ message: response, index: 1 }"), std::string::npos);
  EXPECT_TRUE(scripts[2].starts_with("window.__ZELTO_INTERNALS__.runCallback(77, { message: new Uint8Array([7,7,"));
  EXPECT_TRUE(scripts[2].ends_with("]).buffer, index: 2 })"));
  EXPECT_NE(scripts[3].find("plugin:__ZELTO_CHANNEL__|fetch"), std::string::npos);
  EXPECT_EQ(scripts[4], "window.__ZELTO_INTERNALS__.runCallback(77, { end: true, index: 4 })");
  // The two stored messages wait in the queue until they are fetched.
  ASSERT_EQ(queue->size(), 2u);

  // The page fetches the stored messages; the command needs no grant.
  auto id_in = [](const std::string& script) {
    // 21 is the length of "'Zelto-Channel-Id': '", so at points at the first id character; the id
    // runs to the next quote.
    const auto at = script.find("'Zelto-Channel-Id': '") + 21;
    return script.substr(at, script.find('\'', at) - at);
  };
  // Fetch goes through the normal scheme path with a null body; the id header is left out when no
  // id is given.
  auto fetch = [&](std::optional<std::string> id) {
    auto r = request("plugin:__ZELTO_CHANNEL__|fetch", nullptr);
    if (id) r.headers.set("Zelto-Channel-Id", *id);
    return send(std::move(r));
  };
  auto answer = fetch(id_in(scripts[1]));
  ASSERT_EQ(answer.response, "ok") << answer.body;
  EXPECT_EQ(answer.json(), json_of_size(InlineJsonLimit));
  answer = fetch(id_in(scripts[3]));
  ASSERT_EQ(answer.response, "ok");
  // Stored bytes come back as the raw body, not as JSON.
  EXPECT_EQ(answer.body, std::string(InlineBytesLimit, '\x08'));
  // Each stored message can be fetched only once.
  EXPECT_EQ(fetch(id_in(scripts[3])).json(), "data not found");
  EXPECT_EQ(fetch(std::nullopt).json(), "missing channel id header");
  EXPECT_EQ(fetch("abc").json(), "data not found");
  // The two successful fetches emptied the queue.
  EXPECT_EQ(queue->size(), 0u);
}

}  // namespace
}  // namespace lindevaart::bridge

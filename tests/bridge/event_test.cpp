// Event names, the target filter and the page-side event scripts.
#include <gtest/gtest.h>

#include "bridge/event_hub.h"
#include "bridge/listen_target.h"

namespace lindevaart::bridge {
namespace {

using Kind = ListenTarget::Kind;

TEST(EventNames, LettersDigitsAndFourMarks) {
  // Accepted: letters and digits from scripts beyond ASCII, the marks - / : _, and the empty name.
  for (const char* name : {"deep-link://new-url", "a", "A_b-c/d:e", "\xC3\xA9v\xC3\xA9nement",
                           "\xE4\xBA\x8B\xE4\xBB\xB6", "x\xD9\xA3", ""})
    EXPECT_TRUE(is_valid_event_name(name)) << name;
  // Rejected: spaces, dots, quotes, backslashes, angle brackets, control characters, an invalid
  // UTF-8 byte, other non-ASCII symbols, and percent and question marks.
  for (const char* name : {"a b", "a.b", "a'b", "a\"b", "a\\b", "a<b", "a\nb", "\xFF", "a\xE2\x80\xA8",
                           "emoji\xF0\x9F\x98\x80", "a%b", "a?b"})
    EXPECT_FALSE(is_valid_event_name(name)) << name;
}

TEST(ListenTargets, ParseAndPrint) {
  const nlohmann::json texts[] = {
      {{"kind", "Any"}},
      {{"kind", "App"}},
      {{"kind", "AnyLabel"}, {"label", "main"}},
      {{"kind", "Window"}, {"label", "main"}},
      {{"kind", "Webview"}, {"label", "w"}},
      {{"kind", "WebviewWindow"}, {"label", "x"}},
  };
  for (const auto& text : texts) {
    // Each valid form must print back to the same JSON it was parsed from.
    auto target = parse_listen_target(text);
    ASSERT_TRUE(target) << text;
    EXPECT_EQ(to_json(*target), text);
  }
  // Refused: a bare string, no kind, an unknown kind, a labelled kind without a label, and a label
  // or kind that is not a string.
  for (const char* bad : {R"("Any")", R"({})", R"({"kind":"Nope"})", R"({"kind":"Window"})",
                          R"({"kind":"Window","label":1})", R"({"kind":3})"})
    EXPECT_FALSE(parse_listen_target(nlohmann::json::parse(bad))) << bad;
}

TEST(TargetFilter, Table) {
  const ListenTarget any{Kind::Any, ""}, app{Kind::App, ""};
  auto labelled = [](Kind kind, std::string label = "main") { return ListenTarget{kind, label}; };
  const ListenTarget listeners[] = {any,
                                    app,
                                    labelled(Kind::AnyLabel),
                                    labelled(Kind::Window),
                                    labelled(Kind::Webview),
                                    labelled(Kind::WebviewWindow),
                                    labelled(Kind::AnyLabel, "other"),
                                    labelled(Kind::Window, "other")};
  // Rows: emitted to; columns: whether each listener above is reached.
  struct Row {
    std::optional<ListenTarget> emitted;
    std::vector<bool> reached;
  };
  // Trace: an emit to Window "main" reaches only the AnyLabel and Window listeners on "main"; no
  // target or Any reaches all; App reaches only App listeners; an Any listener is reached only by
  // an untargeted or Any emit.
  const Row rows[] = {
      {std::nullopt, {true, true, true, true, true, true, true, true}},
      {any, {true, true, true, true, true, true, true, true}},
      {app, {false, true, false, false, false, false, false, false}},
      {labelled(Kind::AnyLabel), {false, false, true, true, true, true, false, false}},
      {labelled(Kind::Window), {false, false, true, true, false, false, false, false}},
      {labelled(Kind::Webview), {false, false, true, false, true, false, false, false}},
      {labelled(Kind::WebviewWindow), {false, false, true, false, false, true, false, false}},
      {labelled(Kind::Window, "other"), {false, false, false, false, false, false, true, true}},
  };
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < std::size(listeners); ++i) {
      EXPECT_EQ(reaches(row.emitted, listeners[i]), row.reached[i])
          << (row.emitted ? to_json(*row.emitted).dump() : "no target") << " -> "
          << to_json(listeners[i]).dump();
    }
  }
}

TEST(EventScripts, NamesAreQuotedAndPayloadIsJson) {
  // The name goes in single quotes and the payload text is inserted unchanged; the trailing array
  // holds the two ids given.
  const std::string script = delivery_script("deep-link://new-url", R"(["lindevaart://x"])", {3, 9});
  // The optional call `?.(` makes delivery do nothing when the page has not defined the listener
  // function.
  EXPECT_EQ(script,
            R"(window.__internal_unstable_listeners_function_id__?.({event:'deep-link://new-url',payload:["lindevaart://x"]},[3,9]))");
  const std::string listen = listen_script("a", 4, ListenTarget{Kind::Window, "main"}, 77);
  // The target is written in its JSON form and the handler id follows it.
  EXPECT_NE(listen.find(R"(target: {"kind":"Window","label":"main"}, handlerId: 77)"), std::string::npos)
      << listen;
  EXPECT_NE(unlisten_script("a", 4).find("unregisterListener('a', 4)"), std::string::npos);
}

TEST(ListenerIds, ComeFromOneIncreasingCounter) {
  const auto a = next_listener_id();
  const auto b = next_listener_id();
  // Only a strict increase between two successive calls is checked, not a step of one.
  EXPECT_GT(b, a);
}

}  // namespace
}  // namespace lindevaart::bridge

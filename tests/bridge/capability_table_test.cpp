// The authorization table of this application and its decisions.
#include <gtest/gtest.h>

#include <set>

#include "config/capabilities.h"

namespace lindevaart::bridge {
namespace {

constexpr const char* Production = "https://localhost:8443";
constexpr const char* Staging = "https://localhost:8444";

class CapabilityTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two arguments are the production and staging host:port pairs; the remote grants' sources
    // are their https origins.
    auto made = make_capability_table("localhost:8443", "localhost:8444");
    // A failed assertion in SetUp ends the test before its body runs, so `table` is set inside
    // every test body that runs.
    ASSERT_TRUE(made) << made.error().message;
    table = *made;
  }

  bool granted(std::string_view command, const Origin& origin, std::string_view window = "main",
               std::string_view webview = "main") const {
    // authorize returns the matching grants, and an empty list means the call is refused; both
    // labels default to "main".
    return !table->authorize(command, window, webview, origin).empty();
  }
  static Origin remote(std::string url) { return {Origin::Kind::Remote, std::move(url)}; }
  static Origin local() { return {Origin::Kind::Local, "zelto://localhost"}; }

  std::shared_ptr<const CapabilityTable> table;
};

// The eleven commands that both remote origins may call; every other command is granted to the
// local origin alone.
const char* const WebCommands[] = {
    "plugin:deep-link|get_current", "plugin:dialog|save",      "plugin:event|emit",
    "plugin:event|emit_to",         "plugin:event|listen",     "plugin:event|unlisten",
    "plugin:fs|open",               "plugin:fs|write",         "plugin:fs|write_file",
    "plugin:opener|open_url",       "plugin:opener|reveal_item_in_dir",
};

// Every grant names the single window pattern "main" and no webview pattern, and only the fs
// commands carry command scope 1.
TEST_F(CapabilityTableTest, HoldsNinetyNineCommandsWithTheirGrants) {
  EXPECT_EQ(table->allowed().size(), 99u);
  EXPECT_TRUE(table->denied().empty());
  const std::set<std::string> web(std::begin(WebCommands), std::end(WebCommands));
  for (const auto& [command, grants] : table->allowed()) {
    std::vector<std::string> contexts;
    for (const auto& grant : grants) {
      // Each grant is labelled "local" or by its remote pattern's source text, in table order, so
      // the comparison below also checks order.
      contexts.push_back(grant.is_local() ? "local" : grant.remote->source());
      ASSERT_EQ(grant.windows.size(), 1u);
      EXPECT_EQ(grant.windows[0].pattern(), "main");
      EXPECT_TRUE(grant.webviews.empty());
      const bool scoped = command.starts_with("plugin:fs|");
      EXPECT_EQ(grant.scope_id, scoped ? std::optional<std::uint64_t>(1) : std::nullopt) << command;
    }
    std::vector<std::string> expected;
    // Event commands have two local grants ahead of the remote ones, giving four entries.
    if (command.starts_with("plugin:event|")) {
      expected = {"local", "local", Production, Staging};
    } else if (web.count(command)) {
      expected = {"local", Production, Staging};
    } else {
      expected = {"local"};
    }
    EXPECT_EQ(contexts, expected) << command;
  }
}

TEST_F(CapabilityTableTest, Scopes) {
  ASSERT_EQ(table->command_scopes().size(), 1u);
  // The one command scope, id 1, allows every path and denies nothing; it is the scope the fs
  // grants point to.
  const Scope& scope = table->command_scopes().at(1);
  EXPECT_EQ(scope.allow, (std::vector<Json>{Json{{"path", "**"}}}));
  EXPECT_TRUE(scope.deny.empty());

  ASSERT_EQ(table->global_scopes().size(), 1u);
  const Scope opener = table->global_scope("opener");
  EXPECT_EQ(opener.allow, (std::vector<Json>{Json{{"url", "mailto:*"}}, Json{{"url", "tel:*"}},
                                             Json{{"url", "http://*"}}, Json{{"url", "https://*"}}}));
  EXPECT_TRUE(opener.deny.empty());
  // A plugin with no global scope yields an empty scope rather than an error.
  EXPECT_TRUE(table->global_scope("fs").allow.empty());

  // A call's command scope: the union over its grants, each scope once.
  auto grants = table->authorize("plugin:fs|write_file", "main", "main", remote(Production));
  EXPECT_EQ(table->command_scope(grants).allow, scope.allow);
  grants = table->authorize("plugin:dialog|save", "main", "main", remote(Production));
  // The dialog|save grants carry no scope id, so their union allows nothing.
  EXPECT_TRUE(table->command_scope(grants).allow.empty());
}

TEST_F(CapabilityTableTest, ProductionAndStagingMatrix) {
  for (const char* origin : {Production, Staging}) {
    for (const char* command : WebCommands)
      EXPECT_TRUE(granted(command, remote(origin))) << origin << " " << command;
    // Refused remotely: local-only commands, unknown plugins, a name without a plugin prefix and
    // the internal channel name.
    for (const char* command :
         {"plugin:app|version", "plugin:window|title", "plugin:path|resolve", "plugin:dialog|message",
          "plugin:dialog|confirm", "plugin:webview|print", "plugin:window|start_dragging",
          "plugin:window|internal_toggle_maximize", "plugin:tray|new", "plugin:nope|x", "unknown",
          "plugin:__ZELTO_CHANNEL__|fetch"})
      EXPECT_FALSE(granted(command, remote(origin))) << origin << " " << command;
  }
}

TEST_F(CapabilityTableTest, LocalMatrix) {
  for (const char* command :
       {"plugin:app|version", "plugin:window|title", "plugin:path|resolve", "plugin:tray|new",
        "plugin:window|internal_toggle_maximize", "plugin:event|listen", "plugin:dialog|save",
        "plugin:fs|write_file", "plugin:resources|close"})
    EXPECT_TRUE(granted(command, local())) << command;
  // These are refused even for the local origin, so they appear in no grant.
  for (const char* command : {"plugin:webview|print", "plugin:window|start_dragging",
                              "plugin:dialog|message", "plugin:dialog|confirm"})
    EXPECT_FALSE(granted(command, local())) << command;
}

TEST_F(CapabilityTableTest, OnlyTheExactOriginMatches) {
  const char* command = "plugin:dialog|save";
  // Any path, query or fragment on a granted host matches (message channel).
  for (const char* url : {"https://localhost:8443/", "https://localhost:8443/new?x=1#top",
                          "https://localhost:8443/a/b/c", "https://localhost:8444/new"})
    EXPECT_TRUE(granted(command, remote(url))) << url;
  // Refused: another scheme, a missing or different port, a subdomain, an IP address for the host,
  // a longer host that begins with the granted one, the origin placed in a path, text that is not
  // a URL and the empty string.
  for (const char* url :
       {"http://localhost:8443", "https://localhost", "https://localhost:8445",
        "https://sub.localhost:8443", "https://127.0.0.1:8443", "https://example.com",
        "wss://localhost:8443", "https://localhost:8443.evil.com", "https://evil.com/https://localhost:8443",
        "not a url", ""})
    EXPECT_FALSE(granted(command, remote(url))) << url;
  // The local origin matches only local grants.
  EXPECT_FALSE(granted("plugin:app|version", remote("zelto://localhost")));
}

TEST_F(CapabilityTableTest, CommandNamesAndLabelsCompareExactly) {
  // Case and trailing whitespace in the command name both make it a different command.
  EXPECT_FALSE(granted("plugin:dialog|Save", remote(Production)));
  EXPECT_FALSE(granted("PLUGIN:dialog|save", remote(Production)));
  EXPECT_FALSE(granted("plugin:dialog|save ", remote(Production)));
  // When neither label is "main" the grant fails, and label matching is case-sensitive too.
  EXPECT_FALSE(granted("plugin:dialog|save", remote(Production), "other", "other"));
  EXPECT_FALSE(granted("plugin:dialog|save", remote(Production), "Main", "Main"));
  // The window label alone, or the webview label alone, may match.
  EXPECT_TRUE(granted("plugin:dialog|save", remote(Production), "main", "other"));
}

TEST_F(CapabilityTableTest, GrantsComeInTableOrder) {
  auto grants = table->authorize("plugin:event|listen", "main", "main", local());
  ASSERT_EQ(grants.size(), 2u);
  const auto& all = table->allowed().at("plugin:event|listen");
  // authorize returns pointers into the table's own grant vector, in that vector's order, so the
  // results are compared by address.
  EXPECT_EQ(grants[0], &all[0]);
  EXPECT_EQ(grants[1], &all[1]);
}

TEST(CapabilityDefinitions, UnparsableTextsAreABuildDefect) {
  CapabilityDefinition bad_glob{{"[main"}, {}, true, {}, {{"event", {"emit"}, {}, {}}}};
  // resolve refuses a window glob with an unclosed bracket and a remote pattern with an unclosed
  // IPv6 host bracket.
  EXPECT_FALSE(CapabilityTable::resolve({bad_glob}));
  CapabilityDefinition bad_pattern{{"main"}, {}, false, {"https://[::1"}, {{"event", {"emit"}, {}, {}}}};
  EXPECT_FALSE(CapabilityTable::resolve({bad_pattern}));
}

}  // namespace
}  // namespace lindevaart::bridge

// Our own URL pattern cases, beyond the web-platform-tests data: the origin
// patterns the page bridge builds, the API's forms agreeing with each other,
// and hostile input.
#include "web/url_pattern.h"

#include <gtest/gtest.h>

#include <string>

#include "web/url.h"

namespace lindevaart::web {
namespace {

UrlPattern make(std::string_view text) {
  auto pattern = UrlPattern::create(text);
  EXPECT_TRUE(pattern.has_value()) << text << ": " << (pattern ? "" : pattern.error().message);
  return std::move(*pattern);
}

// test() on a parsed URL, on the URL text and exec() must agree.
bool matches(const UrlPattern& pattern, std::string_view url_text) {
  auto url = Url::parse(url_text);
  EXPECT_TRUE(url.has_value()) << url_text;
  const bool by_url = pattern.test(*url);
  EXPECT_EQ(pattern.test(url_text), by_url) << url_text;
  EXPECT_EQ(pattern.exec(url_text).has_value(), by_url) << url_text;
  EXPECT_EQ(pattern.exec(*url).has_value(), by_url) << url_text;
  return by_url;
}

TEST(UrlPattern, HostOnlyPatternMatchesThatOriginOnly) {
  const UrlPattern pattern = make("https://app.lindevaart.nl");
  EXPECT_EQ(pattern.protocol(), "https");
  EXPECT_EQ(pattern.hostname(), "app.lindevaart.nl");
  EXPECT_EQ(pattern.port(), "");
  EXPECT_EQ(pattern.pathname(), "*");
  EXPECT_EQ(pattern.search(), "*");
  EXPECT_EQ(pattern.hash(), "*");
  struct Case {
    const char* url;
    bool matches;
  } cases[] = {
      {"https://app.lindevaart.nl", true},
      {"https://app.lindevaart.nl/", true},
      {"https://app.lindevaart.nl/new?x=1#top", true},
      {"https://APP.Lindevaart.NL/new", true},  // host names are canonical lower case
      {"https://app.lindevaart.nl:443/", true},  // the default port is no port
      {"https://user:pw@app.lindevaart.nl/", true},
      {"http://app.lindevaart.nl/", false},
      {"wss://app.lindevaart.nl/", false},
      {"https://app.lindevaart.nl:8443/", false},
      {"https://www.app.lindevaart.nl/", false},
      {"https://app.lindevaart.nl.evil.example/", false},
      {"https://lindevaart.nl/", false},
      {"https://app.lindevaart.nI/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(matches(pattern, c.url), c.matches) << c.url;
}

TEST(UrlPattern, HostWithPortAndLoopbackHosts) {
  const UrlPattern pattern = make("https://localhost:8443");
  EXPECT_EQ(pattern.port(), "8443");
  EXPECT_TRUE(matches(pattern, "https://localhost:8443/new"));
  EXPECT_FALSE(matches(pattern, "https://localhost/new"));
  EXPECT_FALSE(matches(pattern, "https://localhost:8444/new"));
  EXPECT_FALSE(matches(pattern, "https://127.0.0.1:8443/new"));
  // In a pattern ":" starts a group name, so an IPv6 host escapes its colons.
  EXPECT_FALSE(UrlPattern::create("https://[::1]:8443").has_value());
  const UrlPattern ipv6 = make("https://[\\:\\:1]:8443");
  EXPECT_EQ(ipv6.hostname(), "[\\:\\:1]");
  EXPECT_TRUE(matches(ipv6, "https://[0:0::1]:8443/"));
}

TEST(UrlPattern, DictionaryWithWildcardsBuildsTheSamePattern) {
  // The form a caller builds by hand: empty search and hash widened to "*".
  UrlPatternInit init;
  init.protocol = "https";
  init.hostname = "app.lindevaart.nl";
  init.port = "";
  init.pathname = "*";
  auto pattern = UrlPattern::create(init);
  ASSERT_TRUE(pattern.has_value()) << pattern.error().message;
  EXPECT_EQ(pattern->username(), "*");
  EXPECT_TRUE(matches(*pattern, "https://app.lindevaart.nl/any/path?q#f"));
  EXPECT_FALSE(matches(*pattern, "https://app.lindevaart.nl:1/"));
  // A pattern string with an explicit "/" path matches only that path.
  const UrlPattern root = make("https://app.lindevaart.nl/");
  EXPECT_EQ(root.pathname(), "/");
  EXPECT_TRUE(matches(root, "https://app.lindevaart.nl"));
  EXPECT_FALSE(matches(root, "https://app.lindevaart.nl/new"));
}

TEST(UrlPattern, ExecGivesNamedAndNumberedGroups) {
  const UrlPattern pattern = make("https://*.example.com/:kind/:id?/*");
  auto result = pattern.exec("https://api.example.com/dossiers/12/bijlagen/a.pdf");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->hostname.groups.size(), 1u);
  EXPECT_EQ(result->hostname.groups[0].first, "0");
  EXPECT_EQ(result->hostname.groups[0].second, "api");
  ASSERT_EQ(result->pathname.groups.size(), 3u);
  EXPECT_EQ(result->pathname.groups[0], (std::pair<std::string, std::optional<std::string>>{"kind", "dossiers"}));
  EXPECT_EQ(result->pathname.groups[1], (std::pair<std::string, std::optional<std::string>>{"id", "12"}));
  EXPECT_EQ(result->pathname.groups[2], (std::pair<std::string, std::optional<std::string>>{"0", "bijlagen/a.pdf"}));
  EXPECT_EQ(result->pathname.input, "/dossiers/12/bijlagen/a.pdf");
  ASSERT_EQ(result->inputs.size(), 1u);

  const UrlPattern optional = make("https://example.com/:kind{/:id}?");
  auto without = optional.exec("https://example.com/dossiers");
  ASSERT_TRUE(without);
  ASSERT_EQ(without->pathname.groups.size(), 2u);
  EXPECT_EQ(without->pathname.groups[1].second, std::nullopt);  // JavaScript's undefined
}

TEST(UrlPattern, IgnoreCaseAppliesToPathSearchAndHashOnly) {
  auto pattern = UrlPattern::create("https://example.com/Dossier/:id/x?Q=1#Top", {.ignore_case = true});
  ASSERT_TRUE(pattern);
  EXPECT_TRUE(matches(*pattern, "https://example.com/dossier/7/X?q=1#top"));
  auto exact = UrlPattern::create("https://example.com/Dossier/:id");
  ASSERT_TRUE(exact);
  EXPECT_FALSE(matches(*exact, "https://example.com/dossier/7"));
  EXPECT_TRUE(matches(*exact, "https://example.com/Dossier/7"));
  auto scheme = UrlPattern::create("http{s}?://example.com", {.ignore_case = true});
  ASSERT_TRUE(scheme);
  EXPECT_TRUE(matches(*scheme, "http://example.com/"));
  EXPECT_TRUE(matches(*scheme, "https://example.com/"));
}

TEST(UrlPattern, BaseUrlsForPatternsAndInputs) {
  auto relative = UrlPattern::create("/dossiers/:id", "https://example.com/app/");
  ASSERT_TRUE(relative) << relative.error().message;
  EXPECT_EQ(relative->protocol(), "https");
  EXPECT_EQ(relative->hostname(), "example.com");
  EXPECT_TRUE(relative->test("/dossiers/4", "https://example.com/other"));
  EXPECT_FALSE(relative->test("/dossiers/4", "https://example.org/"));
  EXPECT_FALSE(relative->test("/dossiers/4", "not a base"));
  auto result = relative->exec("/dossiers/4", "https://example.com/");
  ASSERT_TRUE(result);
  ASSERT_EQ(result->inputs.size(), 2u);
  EXPECT_EQ(std::get<std::string>(result->inputs[1]), "https://example.com/");
}

TEST(UrlPattern, ComponentsAreCanonicalisedAsTheUrlParserDoes) {
  UrlPatternInit init;
  init.protocol = "HTTPS:";
  init.username = "a\tb";  // userinfo is percent-encoded, tabs included
  init.hostname = "Ex\tample.COM";
  init.port = "0443";
  init.pathname = "/a b/\t./c/../d";
  init.search = "?it's é";
  init.hash = "#x\ny";
  auto pattern = UrlPattern::create(init);
  ASSERT_TRUE(pattern) << pattern.error().message;
  EXPECT_EQ(pattern->protocol(), "https");
  EXPECT_EQ(pattern->username(), "a%09b");
  EXPECT_EQ(pattern->hostname(), "example.com");
  // Only the literal default port is dropped; "0443" is canonicalised
  // without the protocol, so it stays 443 and matches no default-port URL.
  EXPECT_EQ(pattern->port(), "443");
  EXPECT_EQ(pattern->pathname(), "/a%20b/d");
  EXPECT_EQ(pattern->search(), "it's%20%C3%A9");
  EXPECT_EQ(pattern->hash(), "xy");
  UrlPatternInit port_only;
  port_only.port = "x80";
  EXPECT_FALSE(UrlPattern::create(port_only).has_value());
}

TEST(UrlPattern, ErrorsAreValuesWithAMessage) {
  const char* bad[] = {
      "/relative/without/base",  // no protocol and no base URL
      "https://example.com/:id/:id",      // duplicate group name
      "https://example.com/(",            // unclosed group
      "https://example.com/(?<n>a)",      // named groups: not in std::regex
      "https://example.com/(\\p{L})",     // property escapes: not in std::regex
      "https://example.com/(a\\m)",       // meaningless escape under the "v" flag
      "https://exa mple.com",             // forbidden host code point
      "https://example.com:99999",        // port out of range
      "https://example.com/{",            // unclosed brace
      "https://example.com/:",            // empty name
  };
  for (const char* text : bad) {
    auto pattern = UrlPattern::create(text);
    ASSERT_FALSE(pattern.has_value()) << text;
    EXPECT_FALSE(pattern.error().message.empty()) << text;
  }
  UrlPatternInit init;
  init.base_url = "no base";
  EXPECT_FALSE(UrlPattern::create(init).has_value());
}

TEST(UrlPattern, CustomRegularExpressionGroups) {
  const UrlPattern pattern = make("https://example.com/dossiers/(\\d+)/:part(brief|bijlage)");
  EXPECT_TRUE(pattern.has_regexp_groups());
  auto result = pattern.exec("https://example.com/dossiers/2024/bijlage");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->pathname.groups[0].second, "2024");
  EXPECT_EQ(result->pathname.groups[1].second, "bijlage");
  EXPECT_FALSE(matches(pattern, "https://example.com/dossiers/x/brief"));
  EXPECT_FALSE(make("https://example.com").has_regexp_groups());
}

TEST(UrlPattern, HostileInputIsAnsweredNotThrown) {
  // Bytes that are not UTF-8, NUL and control characters, in patterns and inputs.
  const std::string patterns[] = {
      std::string("https://ex\xFF\xFE.com/\xC3", 20),
      std::string("https://example.com/\0/:id", 25),
      "\x01\x02://\x7F",
      std::string(10000, '('),
      std::string(10000, '{') + std::string(10000, '}'),
      "https://example.com/" + std::string(5000, '*'),
      ":" + std::string(3000, 'a') + "(" + std::string(3000, ')'),
  };
  for (const auto& text : patterns) {
    auto pattern = UrlPattern::create(text);
    if (pattern) {
      (void)pattern->test(text);
      (void)pattern->exec(text);
    }
  }
  // A component served by std::regex refuses inputs too long for its recursive matcher.
  const UrlPattern regex = make("https://example.com/(a+)");
  const std::string huge = "https://example.com/" + std::string(1 << 18, 'a');
  EXPECT_FALSE(regex.test(huge));
  EXPECT_TRUE(regex.test("https://example.com/" + std::string(1000, 'a')));
  // The wildcard forms have no such limit.
  EXPECT_TRUE(make("https://example.com/*").test(huge));
  EXPECT_TRUE(make("https://example.com/:a+").test(huge));
  // An invalid UTF-8 input becomes U+FFFD, which the URL parser percent-encodes.
  auto result = make("https://example.com/*").exec(std::string("https://example.com/\xFF"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->pathname.input, "/%EF%BF%BD");
}

}  // namespace
}  // namespace lindevaart::web

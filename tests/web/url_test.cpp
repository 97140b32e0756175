// Our own URL cases beyond the web-platform-tests data: the setters, bytes
// that are not UTF-8, NUL, very long input, and the origin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/url.h"

namespace {

using lindevaart::web::HostKind;
using lindevaart::web::Url;

Url must_parse(std::string_view text) {
  auto url = Url::parse(text);
  EXPECT_TRUE(url) << text << ": " << (url ? "" : url.error().message);
  return url ? *url : *Url::parse("invalid:");
}

// --- Setters -------------------------------------------------------------------

enum class Setter { Protocol, Username, Password, Host, Hostname, Port, Pathname, Search, Hash };

struct SetterCase {
  const char* href;
  Setter setter;
  const char* value;
  const char* expected;  // the href afterwards
  bool accepted = true;  // what the setter answers
};

bool apply(Url& url, Setter setter, std::string_view value) {
  switch (setter) {
    case Setter::Protocol: return url.set_protocol(value);
    case Setter::Username: return url.set_username(value);
    case Setter::Password: return url.set_password(value);
    case Setter::Host: return url.set_host(value);
    case Setter::Hostname: return url.set_hostname(value);
    case Setter::Port: return url.set_port(value);
    case Setter::Pathname: return url.set_pathname(value);
    case Setter::Search: return url.set_search(value);
    case Setter::Hash: return url.set_hash(value);
  }
  return false;
}

const std::vector<SetterCase> setter_cases = {
    // protocol: only between special schemes or between non-special ones.
    {"http://example.com/", Setter::Protocol, "https", "https://example.com/"},
    {"http://example.com:443/", Setter::Protocol, "https", "https://example.com/"},
    {"https://example.com:80/", Setter::Protocol, "http:junk", "http://example.com/"},
    {"http://example.com/", Setter::Protocol, "foo", "http://example.com/"},
    {"foo://x/", Setter::Protocol, "http", "foo://x/"},
    {"sc:opaque", Setter::Protocol, "Other+1", "other+1:opaque"},
    {"http://user@example.com/", Setter::Protocol, "file", "http://user@example.com/"},
    {"http://example.com:81/", Setter::Protocol, "file", "http://example.com:81/"},
    {"http://example.com/", Setter::Protocol, "file", "file://example.com/"},
    {"file:///tmp/x", Setter::Protocol, "http", "file:///tmp/x"},
    {"http://example.com/", Setter::Protocol, "ht tp", "http://example.com/", false},
    {"http://example.com/", Setter::Protocol, "1http", "http://example.com/", false},
    {"http://example.com/", Setter::Protocol, "", "http://example.com/", false},
    // username and password: userinfo encode set; not on file URLs or
    // URLs without a host.
    {"http://example.com/", Setter::Username, "us er@:/", "http://us%20er%40%3A%2F@example.com/"},
    {"http://u:p@h/", Setter::Username, "", "http://:p@h/"},
    {"http://u@h/", Setter::Username, "", "http://h/"},
    {"file:///x", Setter::Username, "a", "file:///x"},
    {"file://host/x", Setter::Username, "a", "file://host/x"},
    {"mailto:someone", Setter::Username, "a", "mailto:someone"},
    {"sc:///x", Setter::Username, "a", "sc:///x"},
    {"http://example.com/", Setter::Password, "p@ss", "http://:p%40ss@example.com/"},
    {"http://u:p@h/", Setter::Password, "", "http://u@h/"},
    {"http://u:p@h/", Setter::Password, "\xC3\xA9", "http://u:%C3%A9@h/"},
    // host: host and optional port, up to the first path, query or
    // fragment delimiter.
    {"http://example.com/p?q#f", Setter::Host, "other.org:8080", "http://other.org:8080/p?q#f"},
    {"http://example.com:8080/", Setter::Host, "other.org", "http://other.org:8080/"},
    {"http://example.com:8080/", Setter::Host, "other.org:80", "http://other.org/"},
    {"http://example.com:8080/", Setter::Host, "other.org:", "http://other.org:8080/"},
    {"http://example.com:8080/", Setter::Host, "other.org:90x", "http://other.org:90/"},
    {"http://example.net:8080/path", Setter::Host, "example.com:65536", "http://example.com:8080/path", false},
    {"http://example.com/", Setter::Host, "", "http://example.com/", false},
    {"http://example.com/", Setter::Host, ":80", "http://example.com/", false},
    {"http://example.com/", Setter::Host, "a/b", "http://a/"},
    {"http://example.com/", Setter::Host, "a\\b", "http://a/"},
    {"http://example.com/", Setter::Host, "a?b#c", "http://a/"},
    {"http://example.com/", Setter::Host, "[::1]:3000", "http://[::1]:3000/"},
    {"http://example.com/", Setter::Host, "EXAMPLE.ORG", "http://example.org/"},
    {"http://example.com/", Setter::Host, "0x7f.1", "http://127.0.0.1/"},
    {"http://example.com/", Setter::Host, "ex ample", "http://example.com/", false},
    {"http://example.com/", Setter::Host, "b\xC3\xBC" "cher.de", "http://xn--bcher-kva.de/"},
    {"sc://x/", Setter::Host, "", "sc:///"},
    {"sc://x:8/", Setter::Host, "", "sc://x:8/"},
    {"sc://u@x/", Setter::Host, "", "sc://u@x/"},
    {"sc:/path", Setter::Host, "h", "sc://h/path"},
    {"sc:/.//path", Setter::Host, "h", "sc://h//path"},
    {"sc://x/", Setter::Host, "a\\b", "sc://x/", false},
    {"sc:opaque", Setter::Host, "h", "sc:opaque"},
    {"file://host/p", Setter::Host, "localhost", "file:///p"},
    {"file:///p", Setter::Host, "other:80", "file:///p", false},
    {"file://host/p", Setter::Host, "", "file:///p"},
    // hostname: the same without a port.
    {"http://example.com:8080/", Setter::Hostname, "other.org", "http://other.org:8080/"},
    {"http://example.com:8080/", Setter::Hostname, "other.org:90", "http://example.com:8080/", false},
    {"http://example.com/", Setter::Hostname, "[::1]", "http://[::1]/"},
    {"http://example.com/", Setter::Hostname, "[::1", "http://example.com/", false},
    {"http://example.com/", Setter::Hostname, "a%zz", "http://example.com/", false},
    // port: digits up to the first other character.
    {"http://example.com/", Setter::Port, "8080", "http://example.com:8080/"},
    {"http://example.com:8080/", Setter::Port, "80", "http://example.com/"},
    {"http://example.com/", Setter::Port, "8080abc", "http://example.com:8080/"},
    {"http://example.com/", Setter::Port, "008", "http://example.com:8/"},
    {"http://example.com:1/", Setter::Port, "abc", "http://example.com:1/"},
    {"http://example.com:1/", Setter::Port, "65536", "http://example.com:1/", false},
    {"http://example.com:1/", Setter::Port, "", "http://example.com/"},
    {"file:///x", Setter::Port, "8", "file:///x"},
    {"sc://h/", Setter::Port, "80", "sc://h:80/"},
    // pathname: percent-encoded, dot segments resolved, "?" and "#" kept
    // in the path.
    {"http://example.com/a", Setter::Pathname, "b/../c d", "http://example.com/c%20d"},
    {"http://example.com/a?q#f", Setter::Pathname, "/x?y#z", "http://example.com/x%3Fy%23z?q#f"},
    {"http://example.com/a", Setter::Pathname, "", "http://example.com/"},
    {"http://example.com/a", Setter::Pathname, "\\a\\b", "http://example.com/a/b"},
    {"sc://h/a", Setter::Pathname, "", "sc://h"},
    {"sc://h/a", Setter::Pathname, "b\\c", "sc://h/b\\c"},
    {"sc:/a", Setter::Pathname, "", "sc:/"},
    {"sc:/a", Setter::Pathname, "//x", "sc:/.//x"},
    {"sc:opaque", Setter::Pathname, "x", "sc:opaque"},
    {"file:///C:/a", Setter::Pathname, "../..", "file:///"},
    {"file:///C:/a", Setter::Pathname, "C:/a/../..", "file:///C:/"},
    {"file:///a", Setter::Pathname, "C|/b", "file:///C:/b"},
    // search and hash: a leading "?"/"#" is dropped; empty removes.
    {"http://h/p", Setter::Search, "a b'", "http://h/p?a%20b%27"},
    {"sc://h/p", Setter::Search, "a b'", "sc://h/p?a%20b'"},
    {"http://h/p", Setter::Search, "?x#y", "http://h/p?x%23y"},
    {"http://h/p", Setter::Search, "?", "http://h/p?"},
    {"http://h/p?x#f", Setter::Search, "", "http://h/p#f"},
    {"http://h/p", Setter::Hash, "a b`", "http://h/p#a%20b%60"},
    {"http://h/p", Setter::Hash, "##x", "http://h/p##x"},
    {"http://h/p?q#f", Setter::Hash, "", "http://h/p?q"},
    {"sc:opaque#f", Setter::Hash, "g", "sc:opaque#g"},
    // The parser behind the setters drops tabs and newlines; username and
    // password are encoded directly, without the parser.
    {"http://example.com/", Setter::Protocol, "ht\ttps", "https://example.com/"},
    {"http://example.com/", Setter::Host, "exa\tmple.org:8\n1", "http://example.org:81/"},
    {"http://example.com/", Setter::Hostname, "\nexample.org\r", "http://example.org/"},
    {"http://example.com:1/", Setter::Port, "8\t080", "http://example.com:8080/"},
    {"http://example.com:1/", Setter::Port, "\t", "http://example.com:1/"},
    {"http://example.com/", Setter::Pathname, "a\tb/\n", "http://example.com/ab/"},
    {"http://example.com/", Setter::Search, "a\tb", "http://example.com/?ab"},
    {"http://example.com/", Setter::Search, "\t?x", "http://example.com/??x"},
    {"http://example.com/", Setter::Hash, "\t", "http://example.com/#"},
    {"http://example.com/", Setter::Username, "a\tb", "http://a%09b@example.com/"},
};

TEST(UrlSetters, TableOfCases) {
  for (const SetterCase& c : setter_cases) {
    Url url = must_parse(c.href);
    SCOPED_TRACE(std::string(c.href) + " <- \"" + c.value + "\"");
    EXPECT_EQ(apply(url, c.setter, c.value), c.accepted);
    EXPECT_EQ(url.href(), c.expected);
    // What a setter leaves behind parses back to the same URL.
    auto reparsed = Url::parse(url.href());
    ASSERT_TRUE(reparsed);
    EXPECT_EQ(reparsed->href(), url.href());
    EXPECT_EQ(reparsed->pathname(), url.pathname());
    EXPECT_EQ(reparsed->host(), url.host());
  }
}

TEST(UrlSetters, ComponentsStayConsistentAcrossChanges) {
  Url url = must_parse("http://example.com/");
  url.set_username("user");
  url.set_password("secret");
  url.set_port("8443");
  url.set_pathname("/a/b");
  url.set_search("q=1");
  url.set_hash("top");
  url.set_hostname("example.org");
  url.set_protocol("https");
  EXPECT_EQ(url.href(), "https://user:secret@example.org:8443/a/b?q=1#top");
  EXPECT_EQ(url.username(), "user");
  EXPECT_EQ(url.password(), "secret");
  EXPECT_EQ(url.host(), "example.org:8443");
  EXPECT_EQ(url.hostname(), "example.org");
  EXPECT_EQ(url.port(), "8443");
  EXPECT_EQ(url.pathname(), "/a/b");
  EXPECT_EQ(url.search(), "?q=1");
  EXPECT_EQ(url.hash(), "#top");
  EXPECT_EQ(url.origin(), "https://example.org:8443");
  EXPECT_TRUE(url.set_href("sc:x"));
  EXPECT_FALSE(url.set_href("no scheme"));
  EXPECT_EQ(url.href(), "sc:x");
}

// --- Bytes that are not UTF-8, NUL, long input ----------------------------------

struct ParseCase {
  std::string input;
  const char* expected;  // href, or nullptr for a failure
};

void expect_parses(const std::vector<ParseCase>& cases) {
  for (const auto& c : cases) {
    auto url = Url::parse(c.input);
    SCOPED_TRACE(testing::PrintToString(c.input));
    if (c.expected == nullptr) {
      EXPECT_FALSE(url) << url->href();
    } else {
      ASSERT_TRUE(url) << url.error().message;
      EXPECT_EQ(url->href(), c.expected);
    }
  }
}

TEST(UrlParse, InvalidUtf8CountsAsReplacementCharacters) {
  const std::vector<ParseCase> cases = {
      {"http://h/\xFF", "http://h/%EF%BF%BD"},
      {"http://h/a\xC3", "http://h/a%EF%BF%BD"},
      {"http://h/\xE2\x82x", "http://h/%EF%BF%BDx"},     // one maximal subpart, one U+FFFD
      {"http://h/\xED\xA0\x80", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // a surrogate
      {"http://h/?\xC0\xAF", "http://h/?%EF%BF%BD%EF%BF%BD"},             // overlong
      {"http://h/#\xF4\x90\x80\x80", "http://h/#%EF%BF%BD%EF%BF%BD%EF%BF%BD%EF%BF%BD"},
      {"sc:\xFF", "sc:%EF%BF%BD"},
      {"http://u\xFF@h/", "http://u%EF%BF%BD@h/"},
      {"sc://\xFF/", "sc://%EF%BF%BD/"},
      {"http://\xFF/", nullptr},     // U+FFFD is not allowed in a domain
      {"http://%FF/", nullptr},      // nor when it comes from percent-decoding
      {"\xFF" "http://h/", nullptr},  // not a scheme then
  };
  expect_parses(cases);
}

TEST(UrlParse, NulIsEncodedOrRejected) {
  using namespace std::string_literals;
  const std::vector<ParseCase> cases = {
      {"http://h/\0x"s, "http://h/%00x"},
      {"http://h/?\0#\0x"s, "http://h/?%00#%00x"},
      {"sc:\0x"s, "sc:%00x"},
      {"http://h\0/"s, nullptr},
      {"sc://h\0/"s, nullptr},
      {"http://[::1\0]/"s, nullptr},
      {"ht\0tp://h/"s, nullptr},
      {"\0"s, nullptr},
      {"\0http://h/\0"s, "http://h/"},  // leading and trailing C0 controls go
  };
  expect_parses(cases);
}

TEST(UrlParse, VeryLongInputs) {
  const std::string long_path = "http://h/" + std::string(4 << 20, 'a');
  auto url = Url::parse(long_path);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->pathname().size(), (4u << 20) + 1);

  // Dot segments climb no higher than the root.
  std::string climbing = "http://h/a/b/";
  for (int i = 0; i < 100000; ++i) climbing += "../";
  climbing += "c";
  EXPECT_EQ(Url::parse(climbing)->href(), "http://h/c");

  // No DNS length limit applies to a URL's domain.
  const std::string label(100000, 'x');
  EXPECT_EQ(Url::parse("http://" + label + ".com/")->hostname(), label + ".com");
  std::string wide;
  for (int i = 0; i < 500; ++i) wide += "\xC3\xA9";  // é
  auto idn = Url::parse("http://" + wide + "/");
  ASSERT_TRUE(idn);
  EXPECT_EQ(idn->hostname().substr(0, 4), "xn--");
  // ICU's Punycode stops at 1000 code points per label: an error, no crash.
  for (int i = 0; i < 20000; ++i) wide += "\xC3\xA9";
  EXPECT_FALSE(Url::parse("http://" + wide + "/"));

  // Many "@" signs, tabs and percent signs.
  auto userinfo = Url::parse("http://" + std::string(50000, '@') + "h/");
  ASSERT_TRUE(userinfo);
  EXPECT_EQ(userinfo->hostname(), "h");
  EXPECT_EQ(userinfo->username().size(), 49999u * 3);
  auto tabs = Url::parse("ht\ttp://h/" + std::string(100000, '\t') + "x");
  ASSERT_TRUE(tabs);
  EXPECT_EQ(tabs->href(), "http://h/x");
  EXPECT_FALSE(Url::parse("http://" + std::string(100000, '%') + "/"));
}

TEST(UrlParse, HostForms) {
  const std::vector<ParseCase> cases = {
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://0177.0.0.1/", "http://127.0.0.1/"},
      {"http://4294967295/", "http://255.255.255.255/"},
      {"http://4294967296/", nullptr},
      {"http://1.2.3.4.5/", nullptr},
      {"http://1.2.3.09/", nullptr},
      {"http://1.256.3.4/", nullptr},
      {"http://1.2.65535/", "http://1.2.255.255/"},
      {"http://99999999999999999999999999/", nullptr},
      {"http://0x/", "http://0.0.0.0/"},
      {"http://1.2.3.4./", "http://1.2.3.4/"},
      {"http://%31%32%37.1/", "http://127.0.0.1/"},
      {"http://example.1a/", "http://example.1a/"},
      {"http://[0:0:1:0:0:0:0:1]/", "http://[0:0:1::1]/"},
      {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      {"http://[::]/", "http://[::]/"},
      {"http://[1::2::3]/", nullptr},
      {"http://[::1.2.3]/", nullptr},
      {"http://[1:2:3:4:5:6:7:8:9]/", nullptr},
      {"sc://[::1]/", "sc://[::1]/"},
      {"sc://EXAMPLE%41/", "sc://EXAMPLE%41/"},
      {"sc://1.2.3.4/", "sc://1.2.3.4/"},
      {"http://A.xn--nxasmq6b.COM/", "http://a.xn--nxasmq6b.com/"},
      {"http://xn--a.com/", nullptr},
  };
  expect_parses(cases);
  EXPECT_EQ(must_parse("http://1.2.3.4/").host_kind(), HostKind::Ipv4);
  EXPECT_EQ(must_parse("http://[::1]/").host_kind(), HostKind::Ipv6);
  EXPECT_EQ(must_parse("http://a.b/").host_kind(), HostKind::Domain);
  EXPECT_EQ(must_parse("sc://a.b/").host_kind(), HostKind::Opaque);
  EXPECT_EQ(must_parse("file:///x").host_kind(), HostKind::Empty);
  EXPECT_EQ(must_parse("sc:x").host_kind(), HostKind::None);
}

TEST(UrlParse, RecordViews) {
  const Url url = must_parse("https://u:p@h:8443/a?#");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.port_number(), 8443);
  EXPECT_EQ(url.query(), "");
  EXPECT_EQ(url.fragment(), "");
  EXPECT_EQ(url.search(), "");
  EXPECT_EQ(url.hash(), "");
  EXPECT_TRUE(url.includes_credentials());
  const Url bare = must_parse("https://h/");
  EXPECT_FALSE(bare.query().has_value());
  EXPECT_FALSE(bare.fragment().has_value());
  EXPECT_FALSE(bare.port_number().has_value());
  EXPECT_FALSE(bare.includes_credentials());
}

TEST(UrlParse, BaseGivenAsText) {
  EXPECT_EQ(Url::parse("../c", "http://h/a/b/")->href(), "http://h/a/c");
  auto bad_base = Url::parse("c", "not a url");
  ASSERT_FALSE(bad_base);
  EXPECT_NE(bad_base.error().message.find("base"), std::string::npos);
  EXPECT_TRUE(Url::can_parse("x:y"));
  EXPECT_FALSE(Url::can_parse("y"));
}

TEST(UrlOrigin, SerializedOrigins) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"http://h:8080/x", "http://h:8080"},
      {"https://h:443/x", "https://h"},
      {"ws://u:p@h/", "ws://h"},
      {"ftp://[::1]:21/", "ftp://[::1]"},
      {"file:///tmp", "null"},
      {"sc://h/", "null"},
      {"blob:https://a.com/x", "https://a.com"},
      {"blob:ftp://a.com/x", "null"},
      {"blob:not a url", "null"},
      {"zelto://localhost/index.html", "null"},
  };
  for (const auto& [input, origin] : cases) EXPECT_EQ(must_parse(input).origin(), origin) << input;
}

TEST(DomainToAscii, StrictAppliesStd3RulesAndDnsLengths) {
  using lindevaart::web::domain_to_ascii;
  EXPECT_EQ(domain_to_ascii("a_b.com").value_or("?"), "a_b.com");
  EXPECT_FALSE(domain_to_ascii("a_b.com", true));
  const std::string long_label(64, 'a');
  EXPECT_TRUE(domain_to_ascii(long_label + ".com"));
  EXPECT_FALSE(domain_to_ascii(long_label + ".com", true));
  EXPECT_EQ(domain_to_ascii("B\xC3\xBC" "cher.DE", true).value_or("?"), "xn--bcher-kva.de");
  EXPECT_FALSE(domain_to_ascii(""));
  EXPECT_FALSE(domain_to_ascii("a b"));
}

}  // namespace

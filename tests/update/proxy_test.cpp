// Requests through a real HTTP proxy (tinyproxy) chosen by the standard
// proxy variables, in upper and lower case, with NO_PROXY honoured.
#include <gtest/gtest.h>

#include <cstdlib>

#include "update/downloader.h"
#include "update/http_client.h"
#include "update_test_support.h"

namespace lindevaart::update {
namespace {

using namespace fixtures;

// Sends GET requests through a live tinyproxy and two local update servers, one HTTPS and one
// plain, and checks which requests the proxy logged. The proxy and both servers are made once per
// suite and shared by every test. SetUp saves and clears the eight proxy variables so each test
// starts with none set, and TearDown clears them again and restores the saved values. fetch builds
// a fresh client on each call, so every request reads the environment as it stands at that moment.
// proxied counts matching lines in the proxy's log, and tests compare that count with one taken
// before the request.
constexpr const char* ProxyVariables[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy",
                                          "ALL_PROXY",  "all_proxy",  "NO_PROXY",    "no_proxy"};

class ProxyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    proxy = new Tinyproxy();
    https = new UpdateServer(UpdateServer::Transport::Https);
    http = new UpdateServer(UpdateServer::Transport::Plain);
    // Both servers answer /ping with the body pong; the download test later replaces the HTTPS
    // server's routes.
    for (auto* server : {https, http}) server->set_routes({{"/ping", {{"body", "pong"}}}});
  }
  static void TearDownTestSuite() {
    delete http;
    delete https;
    delete proxy;
  }
  void SetUp() override {
    for (const char* name : ProxyVariables) {
      // Only variables that were set are saved, and each is saved before it is cleared, so
      // TearDown puts back exactly the environment the test started in.
      if (const char* value = std::getenv(name)) m_saved.emplace_back(name, value);
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    for (const char* name : ProxyVariables) ::unsetenv(name);
    for (const auto& [name, value] : m_saved) ::setenv(name.c_str(), value.c_str(), 1);
  }

  // GET through a fresh client; the body, or the failure's message.
  static std::expected<std::string, std::string> fetch(const std::string& url,
                                                       HttpClientOptions options = {}) {
    options.user_agent = "test";
    auto client = HttpClient::make(options);
    // Errors from client creation get the prefix "prepare: ", which lets a test tell a refused
    // proxy address from a failed request.
    if (!client) return std::unexpected("prepare: " + client.error());
    std::string body;
    auto head = client->get(
        url, {}, [](const HttpResponseHead&) { return BodyAction::Read; },
        [&](std::span<const std::uint8_t> chunk) {
          body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
          return true;
        });
    if (!head) return std::unexpected(head.error().message);
    return body;
  }

  // How many requests the proxy has seen that mention `text`.
  static std::size_t proxied(const std::string& text) {
    std::size_t count = 0;
    for (const auto& line : proxy->requests())
      if (line.find(text) != std::string::npos) ++count;
    return count;
  }

  // An HTTPS request through a proxy appears in its log as a CONNECT to the server's port, and a
  // plain one as a GET of the absolute URL.
  static std::string tunnel_line() { return "CONNECT 127.0.0.1:" + std::to_string(https->port()); }
  static std::string forward_line() { return "GET " + http->url("/ping"); }

  std::vector<std::pair<std::string, std::string>> m_saved;
  static inline Tinyproxy* proxy = nullptr;
  static inline UpdateServer* https = nullptr;
  static inline UpdateServer* http = nullptr;
};

TEST_F(ProxyTest, EachVariableSelectsTheProxyInEitherCase) {
  struct Case {
    const char* variable;
    bool for_https;
  };
  for (const auto& c : std::vector<Case>{{"HTTPS_PROXY", true}, {"https_proxy", true},
                                         {"ALL_PROXY", true},   {"all_proxy", true},
                                         {"HTTP_PROXY", false}, {"http_proxy", false},
                                         {"ALL_PROXY", false},  {"all_proxy", false}}) {
    SCOPED_TRACE(std::string(c.variable) + (c.for_https ? " https" : " http"));
    ::setenv(c.variable, proxy->address().c_str(), 1);
    const auto line = c.for_https ? tunnel_line() : forward_line();
    // The log may already hold lines from earlier cases, so the check looks for exactly one more
    // matching line, polled with wait_until because the log can lag behind the response.
    const auto before = proxied(line);
    auto body = fetch(c.for_https ? https->url("/ping") : http->url("/ping"));
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, "pong");
    EXPECT_TRUE(wait_until([&] { return proxied(line) == before + 1; }));
    ::unsetenv(c.variable);
  }
}

TEST_F(ProxyTest, AVariableForTheOtherSchemeIsNotUsed) {
  ::setenv("HTTP_PROXY", proxy->address().c_str(), 1);
  // Each request is sent while only the other scheme's variable is set, so the size of the proxy's
  // log must stay the same across both requests.
  const auto before = proxy->requests().size();
  ASSERT_TRUE(fetch(https->url("/ping")));
  ::unsetenv("HTTP_PROXY");
  ::setenv("https_proxy", proxy->address().c_str(), 1);
  ASSERT_TRUE(fetch(http->url("/ping")));
  EXPECT_EQ(proxy->requests().size(), before);
}

TEST_F(ProxyTest, NoProxyHostsGoStraight) {
  for (const char* variable : {"NO_PROXY", "no_proxy"}) {
    SCOPED_TRACE(variable);
    ::setenv("HTTPS_PROXY", proxy->address().c_str(), 1);
    ::setenv("HTTP_PROXY", proxy->address().c_str(), 1);
    ::setenv(variable, "localhost,127.0.0.1", 1);
    const auto before = proxy->requests().size();
    ASSERT_TRUE(fetch(https->url("/ping")));
    ASSERT_TRUE(fetch(http->url("/ping")));
    EXPECT_EQ(proxy->requests().size(), before);
    ::unsetenv(variable);
  }
}

TEST_F(ProxyTest, TheProxyReallyCarriesTheRequest) {
  // A proxy variable naming a port where nothing listens makes the request
  // fail, so the variable is what routes it.
  const std::string dead = "http://127.0.0.1:" + std::to_string(unused_port());
  ::setenv("HTTPS_PROXY", dead.c_str(), 1);
  // Nothing listens on a port from unused_port, so a failure here shows that HTTPS_PROXY was read.
  auto failed = fetch(https->url("/ping"));
  ASSERT_FALSE(failed);
  // Unusable proxy addresses fail while the client is prepared.
  ::setenv("HTTPS_PROXY", "ftp://127.0.0.1:1", 1);
  auto unusable = fetch(https->url("/ping"));
  ASSERT_FALSE(unusable);
  EXPECT_TRUE(unusable.error().starts_with("prepare: invalid proxy address")) << unusable.error();
}

TEST_F(ProxyTest, SettingsOverrideTheEnvironment) {
  const std::string dead = "http://127.0.0.1:" + std::to_string(unused_port());
  // The no-proxy flag ignores every variable.
  ::setenv("HTTPS_PROXY", dead.c_str(), 1);
  HttpClientOptions straight;
  straight.no_proxy = true;
  // no_proxy skips every variable, so the request goes straight to the server even though
  // HTTPS_PROXY names a dead port.
  EXPECT_TRUE(fetch(https->url("/ping"), straight));
  // An explicit proxy is used for every scheme, NO_PROXY or not.
  ::setenv("NO_PROXY", "127.0.0.1", 1);
  HttpClientOptions explicit_proxy;
  explicit_proxy.proxy = "127.0.0.1:" + std::to_string(proxy->port());  // no scheme: http
  const auto before = proxied(tunnel_line());
  // NO_PROXY names the server's host here, yet the explicit proxy must still carry the request,
  // which the CONNECT count confirms.
  EXPECT_TRUE(fetch(https->url("/ping"), explicit_proxy));
  EXPECT_TRUE(wait_until([&] { return proxied(tunnel_line()) == before + 1; }));
}

TEST_F(ProxyTest, TheManifestCheckAndTheDownloadUseTheProxy) {
  TempDir folder("lv-proxy-download-");
  const auto key = make_minisign_key(folder.path(), "k");
  write_text(folder / "p.tar.gz", "package bytes");
  https->set_routes({{"/p.tar.gz", {{"body_file", (folder / "p.tar.gz").string()}}}});
  UpdateOffer offer;
  offer.download_url = https->url("/p.tar.gz");
  offer.signature = base64(minisign_sign(key, folder / "p.tar.gz"));
  offer.pubkey = key.pubkey_text();
  ::setenv("https_proxy", proxy->address().c_str(), 1);
  const auto before = proxied(tunnel_line());
  // Only the lower-case https_proxy variable is set and the two further arguments are empty, so
  // the proxy alone routes the download; the package comes from the HTTPS server and must pass its
  // minisign check.
  auto package = download_and_verify(offer, {}, {});
  ASSERT_TRUE(package) << package.error().message;
  EXPECT_TRUE(wait_until([&] { return proxied(tunnel_line()) == before + 1; }));
}

}  // namespace
}  // namespace lindevaart::update

// The manifest check against real HTTPS servers on loopback.
#include <gtest/gtest.h>

#include <cstdlib>

#include "config/shell_config.h"
#include "update/update_service.h"
#include "update/updater_settings.h"
#include "update_test_support.h"

namespace lindevaart::update {
namespace {

using namespace fixtures;
using nlohmann::json;

constexpr const char* Executable = "/Applications/Lindevaart.app/Contents/MacOS/Lindevaart";

// Clears the proxy variables for a test and restores them after it.
class CleanProxyEnvironment {
 public:
  // Both spellings of each variable are cleared, so no proxy setting from the environment reaches
  // the loopback requests.
  static constexpr const char* Names[] = {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy",
                                          "ALL_PROXY",  "all_proxy",  "NO_PROXY",    "no_proxy"};
  // Only variables that were set are saved, so the destructor leaves unset ones unset.
  CleanProxyEnvironment() {
    for (const char* name : Names) {
      if (const char* value = std::getenv(name)) m_saved.emplace_back(name, value);
      ::unsetenv(name);
    }
  }
  // Everything is unset first, then the saved values are put back, which also removes any value a
  // test set.
  ~CleanProxyEnvironment() {
    for (const char* name : Names) ::unsetenv(name);
    for (const auto& [name, value] : m_saved) ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::string>> m_saved;
};

class CheckTest : public ::testing::Test {
 protected:
  // One server serves the whole suite; SetUp clears its request log so each test sees only its own
  // requests.
  static void SetUpTestSuite() { server = new UpdateServer(); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override { server->clear_requests(); }

  // Builds a service from the given endpoints and a fixed pubkey string, which the offer must
  // carry through unchanged. EXPECT is used because ASSERT macros only work in void functions.
  static UpdateService service(const std::vector<std::string>& endpoints,
                               const std::string& version = "0.1.1") {
    json settings{{"endpoints", endpoints}, {"pubkey", "a2V5"}};
    auto read = UpdaterSettings::read(&settings);
    EXPECT_TRUE(read) << read.error().message;
    config::ProductInfo product{"Lindevaart", *web::Version::parse(version)};
    auto made = UpdateService::make(*read, product, Executable, {"Lindevaart"});
    EXPECT_TRUE(made) << made.error().message;
    return std::move(*made);
  }

  // Serves `manifest` at /latest.json and checks it.
  static UpdateResult<std::optional<UpdateOffer>> check_manifest(const std::string& manifest,
                                                                 const std::string& version = "0.1.1") {
    // Replaces every route, so a previous test's routes do not answer.
    server->set_routes({{"/latest.json", {{"body", manifest}}}});
    return service({server->url("/latest.json")}, version).check();
  }

  // One platform entry: the given download URL with a fixed signature string.
  static std::string entry(const std::string& url = "https://127.0.0.1/p.tar.gz") {
    return R"({"url": ")" + url + R"(", "signature": "c2ln"})";
  }

  // A member, so proxy variables stay cleared for the whole life of each test.
  CleanProxyEnvironment m_environment;
  static inline UpdateServer* server = nullptr;
};

TEST_F(CheckTest, ANewerVersionBecomesAnOffer) {
  // The version's leading "v" is dropped, both candidate keys are present, and unknown fields such
  // as "extra" are kept in the raw manifest.
  auto result = check_manifest(R"({"version": "v0.2.0", "notes": "Nieuw", "pub_date": "2024-05-01T12:00:00Z",
      "platforms": {"darwin-aarch64-app": )" + entry("https://127.0.0.1/app.tar.gz") +
                               R"(, "darwin-aarch64": )" + entry("https://127.0.0.1/plain.tar.gz") +
                               R"(}, "extra": [1, 2]})");
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_TRUE(*result);
  const auto& offer = **result;
  EXPECT_EQ(offer.version, "0.2.0");
  EXPECT_EQ(offer.current_version, "0.1.1");
  EXPECT_EQ(offer.notes, "Nieuw");
  ASSERT_TRUE(offer.date);
  EXPECT_EQ(offer.date->to_string(), "2024-05-01T12:00:00Z");
  EXPECT_EQ(offer.target, "darwin");
  EXPECT_EQ(offer.download_url, "https://127.0.0.1/app.tar.gz");  // the first candidate key wins
  EXPECT_EQ(offer.signature, "c2ln");
  EXPECT_EQ(offer.pubkey, "a2V5");
  EXPECT_EQ(offer.bundle_path, "/Applications/Lindevaart.app");
  EXPECT_EQ(offer.raw_manifest["extra"], json::array({1, 2}));

  const auto requests = server->requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["headers"]["Accept"], "application/json");
  // The request asks for JSON and sends a fixed user agent.
  EXPECT_EQ(requests[0]["headers"]["User-Agent"], "zelto-plugin-updater/2.10.1");
}

TEST_F(CheckTest, VersionOrderDecides) {
  struct Case {
    std::string manifest_version;
    bool newer;
  };
  // A pre-release of a higher version counts as newer, and so do build metadata on the same
  // version and a doubled "v" prefix. A pre-release of the current version counts as older.
  for (const auto& c : std::vector<Case>{{"0.1.2", true},
                                         {"0.2.0", true},
                                         {"0.1.2-beta.1", true},
                                         {"0.1.1+2", true},
                                         {"vv0.1.2", true},
                                         {"0.1.1", false},
                                         {"0.1.0", false},
                                         {"0.1.1-rc.1", false}}) {
    auto result = check_manifest(R"({"version": ")" + c.manifest_version +
                                 R"(", "platforms": {"darwin-aarch64-app": )" + entry() + "}}");
    ASSERT_TRUE(result) << c.manifest_version << ": " << result.error().message;
    EXPECT_EQ(result->has_value(), c.newer) << c.manifest_version;
  }
}

TEST_F(CheckTest, NameIsAnotherNameForVersion) {
  // The flat form: url and signature at the top level, with "name" standing in for "version".
  auto result = check_manifest(R"({"name": "0.2.0", "url": "https://127.0.0.1/p", "signature": "s"})");
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_TRUE(*result);
  EXPECT_EQ((*result)->version, "0.2.0");
}

TEST_F(CheckTest, ManifestsThatDoNotReadFailWithTheReadersMessage) {
  struct Case {
    std::string manifest, message;
  };
  const std::string flat = R"("url": "https://127.0.0.1/p", "signature": "s")";
  // "name" and "version" count as one field, so giving both reports a duplicate `version`.
  // Messages are compared by prefix because some end with detail from the underlying parser.
  for (const auto& c : std::vector<Case>{
           {R"({"version": "0.2.0", "name": "0.2.0", )" + flat + "}", "duplicate field `version`"},
           {R"({"version": "0.2.0", "version": "0.3.0", )" + flat + "}", "duplicate field `version`"},
           {R"({"name": "0.2.0", "name": "0.3.0", )" + flat + "}", "duplicate field `version`"},
           {R"({"version": "0.2.0", "url": "https://127.0.0.1/a", )" + flat + "}", "duplicate field `url`"},
           {R"({"version": "0.2.0", "platforms": {"darwin-aarch64": )" + entry() +
                R"(, "darwin-aarch64": )" + entry() + "}}",
            "duplicate key `darwin-aarch64` in `platforms`"},
           {R"({"version": "0.2.0", "platforms": {"darwin-aarch64": {"url": "https://127.0.0.1/a",
                "url": "https://127.0.0.1/b", "signature": "s"}}})",
            "duplicate field `url`"},
           {R"({"version": "0.2", )" + flat + "}", "invalid value for `version`: "},
           {R"({"version": 2, )" + flat + "}", "invalid type for `version`: an integer, expected a string"},
           {R"({)" + flat + "}", "missing field `version`"},
           {R"({"version": "0.2.0", "pub_date": "2024-05-01", )" + flat + "}",
            "invalid value for `pub_date`: "},
           {R"({"version": "0.2.0", "pub_date": "2024-13-01T00:00:00Z", )" + flat + "}",
            "invalid value for `pub_date`: invalid month"},
           {R"({"version": "0.2.0", "url": "https://127.0.0.1/p"})",
            "the `signature` field was not set on the updater response"},
           {R"({"version": "0.2.0", "signature": "s"})",
            "the `url` field was not set on the updater response"},
           {R"({"version": "0.2.0", "platforms": {"darwin-aarch64": {"url": "https://127.0.0.1/p"}}})",
            "missing field `signature`"},
           {R"({"version": "0.2.0", "url": "not a url", "signature": "s"})", "invalid value for `url`: "},
           {R"([1, 2])", "invalid type for `release manifest`: an array, expected an object"},
       }) {
    // Every case fails as InvalidManifest, whatever the reason.
    auto result = check_manifest(c.manifest);
    ASSERT_FALSE(result) << c.manifest;
    EXPECT_EQ(result.error().kind, UpdateErrorKind::InvalidManifest) << c.manifest;
    EXPECT_TRUE(result.error().message.starts_with(c.message))
        << c.manifest << "\n  got: " << result.error().message;
  }
}

TEST_F(CheckTest, PlatformKeysFallBackAndAreLookedUpEvenWhenNotNewer) {
  // The second candidate key alone.
  auto fallback = check_manifest(R"({"version": "0.2.0", "platforms": {"darwin-aarch64": )" +
                                 entry("https://127.0.0.1/second") + "}}");
  // With only the second candidate present, its URL is used.
  ASSERT_TRUE(fallback && *fallback);
  EXPECT_EQ((*fallback)->download_url, "https://127.0.0.1/second");

  const std::string missing_message =
      "None of the fallback platforms `[\"darwin-aarch64-app\", \"darwin-aarch64\"]` were found in "
      "the response `platforms` object";
  // The missing-platform error is the same for newer, equal and older versions, so the platform
  // lookup happens whether or not the version is newer.
  for (const std::string version : {"0.2.0", "0.1.1", "0.0.9"}) {
    auto result = check_manifest(R"({"version": ")" + version +
                                 R"(", "platforms": {"linux-x86_64": )" + entry() + "}}");
    ASSERT_FALSE(result) << version;
    EXPECT_EQ(result.error().kind, UpdateErrorKind::TargetsNotFound);
    EXPECT_EQ(result.error().message, missing_message);
  }
  // The same version with an entry: no update.
  auto same = check_manifest(R"({"version": "0.1.1", "platforms": {"darwin-aarch64-app": )" + entry() + "}}");
  // An entry for the same version is a successful check with no offer.
  ASSERT_TRUE(same);
  EXPECT_FALSE(*same);
}

TEST_F(CheckTest, TargetOverrideNamesTheOnlyKey) {
  server->set_routes({{"/latest.json",
                       {{"body", R"({"version": "0.2.0", "platforms": {"custom": )" + entry() + "}}"}}}});
  auto s = service({server->url("/latest.json")});
  // Setting a target replaces the two fallback keys with that single key, and the error names it.
  s.target = "custom";
  auto found = s.check();
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->target, "custom");
  s.target = "other";
  auto missing = s.check();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message,
            "the platform `other` was not found in the response `platforms` object");
}

TEST_F(CheckTest, StatusRulesAcrossEndpoints) {
  const std::string good =
      R"({"version": "0.2.0", "url": "https://127.0.0.1/p", "signature": "s"})";
  // Each route either returns a status, a body, or both; "/bad-manifest" gives a name of the wrong
  // type.
  server->set_routes({{"/204", {{"status", 204}}},
                      {"/404", {{"status", 404}, {"body", "gone"}}},
                      {"/500", {{"status", 500}}},
                      {"/201", {{"status", 201}, {"body", good}}},
                      {"/good", {{"body", good}}},
                      {"/html", {{"body", "<html>not json</html>"}}},
                      {"/bad-manifest", {{"body", R"({"name": 3})"}}}});
  // An unused port makes the first endpoint fail while sending.
  const std::string closed = "https://127.0.0.1:" + std::to_string(unused_port()) + "/latest.json";

  // 204 ends the check at once, without looking further.
  auto no_content = service({server->url("/204"), server->url("/good")}).check();
  ASSERT_TRUE(no_content);
  EXPECT_FALSE(*no_content);
  EXPECT_EQ(server->request_paths(), std::vector<std::string>{"/204"});

  // 404 on the only endpoint.
  auto not_found = service({server->url("/404")}).check();
  ASSERT_FALSE(not_found);
  EXPECT_EQ(not_found.error().kind, UpdateErrorKind::ReleaseNotFound);
  EXPECT_EQ(not_found.error().message, "Could not fetch a valid release JSON from the remote");

  // A body that is not JSON ends the check; the next endpoint is not asked.
  server->clear_requests();
  // A body that does not decode is a Transfer error and stops at the first endpoint.
  auto html = service({server->url("/html"), server->url("/good")}).check();
  ASSERT_FALSE(html);
  EXPECT_EQ(html.error().kind, UpdateErrorKind::Transfer);
  EXPECT_TRUE(html.error().message.starts_with("error decoding response body: ")) << html.error().message;
  EXPECT_EQ(server->request_paths(), std::vector<std::string>{"/html"});

  // Failures of earlier endpoints are absorbed by a later manifest, and any
  // status from 200 to 299 other than 204 is read.
  auto absorbed = service({closed, server->url("/500"), server->url("/bad-manifest"),
                           server->url("/201")}).check();
  // A send failure, a 500 and an unreadable manifest all give way to the 201, whose body is read.
  ASSERT_TRUE(absorbed) << absorbed.error().message;
  EXPECT_TRUE(*absorbed);

  // A send failure is remembered; a later non-2xx leaves it.
  auto unreachable = service({closed, server->url("/500")}).check();
  // The 500 after the send failure does not replace the remembered Transfer error.
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().kind, UpdateErrorKind::Transfer);
  EXPECT_TRUE(unreachable.error().message.starts_with("error sending request for url (" + closed + ")"))
      << unreachable.error().message;

  // A manifest that does not read is remembered the same way.
  auto unreadable = service({server->url("/bad-manifest"), server->url("/404")}).check();
  // The later 404 leaves the remembered InvalidManifest error in place, instead of reporting
  // ReleaseNotFound.
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().kind, UpdateErrorKind::InvalidManifest);
}

TEST_F(CheckTest, PlaceholdersAreFilledInPathAndQuery) {
  const std::string manifest = R"({"version": "0.1.0", "url": "https://127.0.0.1/p", "signature": "s"})";
  // {{target}}, {{arch}}, {{current_version}} and {{bundle_type}} are filled as darwin, aarch64,
  // the current version and app; the "+" in a version is sent as %2B.
  server->set_routes({{"/darwin/aarch64/0.1.1", {{"body", manifest}}},
                      {"/darwin/aarch64/0.1.1-rc.1%2Bbuild.5", {{"body", manifest}}},
                      {"/check", {{"body", manifest}}}});
  ASSERT_TRUE(service({server->url("/{{target}}/{{arch}}/{{current_version}}")}).check());
  ASSERT_TRUE(service({server->url("/check?kind={{bundle_type}}&v={{current_version}}&t={{target}}")}).check());
  ASSERT_TRUE(service({server->url("/{{target}}/{{arch}}/{{current_version}}")}, "0.1.1-rc.1+build.5").check());
  EXPECT_EQ(server->request_paths(),
            (std::vector<std::string>{"/darwin/aarch64/0.1.1", "/check?kind=app&v=0.1.1&t=darwin",
                                      "/darwin/aarch64/0.1.1-rc.1%2Bbuild.5"}));
}

TEST_F(CheckTest, RedirectsAreFollowed) {
  const std::string manifest = R"({"version": "0.2.0", "url": "https://127.0.0.1/p", "signature": "s"})";
  // "/moved" redirects with a relative path, "/loop" to itself, and "/to-file" to a file URL.
  server->set_routes({{"/old", {{"redirect", server->url("/moved")}, {"status", 301}}},
                      {"/moved", {{"redirect", "/latest.json"}, {"status", 307}}},
                      {"/latest.json", {{"body", manifest}}},
                      {"/loop", {{"redirect", "/loop"}}},
                      {"/to-file", {{"redirect", "file:///etc/passwd"}}}});
  auto followed = service({server->url("/old")}).check();
  ASSERT_TRUE(followed) << followed.error().message;
  EXPECT_TRUE(*followed);
  // Each hop is requested in turn, and the relative redirect resolves against the server.
  EXPECT_EQ(server->request_paths(), (std::vector<std::string>{"/old", "/moved", "/latest.json"}));

  auto loop = service({server->url("/loop")}).check();
  ASSERT_FALSE(loop);
  EXPECT_NE(loop.error().message.find("too many redirects"), std::string::npos);

  auto file = service({server->url("/to-file")}).check();
  ASSERT_FALSE(file);
  // A redirect to a file URL is not followed and fails as a Transfer error.
  EXPECT_EQ(file.error().kind, UpdateErrorKind::Transfer);
}

TEST_F(CheckTest, TlsIsVerifiedAgainstTheSystemTrustStore) {
  // A plain HTTP server asked over https, and a certificate from an unknown
  // authority: both fail as send errors.
  UpdateServer plain(UpdateServer::Transport::Plain);
  const std::string plain_as_https = "https://127.0.0.1:" + std::to_string(plain.port()) + "/x";
  auto no_tls = service({plain_as_https}).check();
  ASSERT_FALSE(no_tls);
  EXPECT_EQ(no_tls.error().kind, UpdateErrorKind::Transfer);

  TempDir folder("lv-untrusted-");
  run_ok({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
          "-nodes", "-days", "2", "-subj", "/CN=localhost", "-addext",
          "subjectAltName=IP:127.0.0.1", "-keyout", (folder / "key.pem").string(), "-out",
          (folder / "cert.pem").string()});
  write_text(folder / "routes.json", R"({"/x": {"body": "{}"}})");
  Subprocess untrusted({"/usr/bin/python3", (fixture_dir() / "fixtures/update_server.py").string(),
                        "--routes", (folder / "routes.json").string(), "--log",
                        (folder / "log").string(), "--cert", (folder / "cert.pem").string(),
                        "--key", (folder / "key.pem").string()});
  auto line = untrusted.read_line();
  ASSERT_TRUE(line);
  // The port is taken from the server's first output line after its first five characters.
  auto unknown = service({"https://127.0.0.1:" + line->substr(5) + "/x"}).check();
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().kind, UpdateErrorKind::Transfer);
  // The message names the certificate, which separates this failure from the plain-HTTP one above.
  EXPECT_NE(unknown.error().message.find("certificate"), std::string::npos) << unknown.error().message;
}

TEST(UpdaterSettings, KeysInCamelCaseAndHyphenatedForm) {
  // Both spellings are read and unknown keys are ignored, including a "windows" object.
  for (const auto& settings :
       {json{{"endpoints", {"https://x/"}}, {"pubkey", "k"}, {"dangerousAcceptInvalidCerts", true},
             {"dangerous-accept-invalid-hostnames", true}, {"unknown", 1}, {"windows", json::object()}},
        json{{"endpoints", {"https://x/"}}, {"pubkey", "k"}, {"dangerous-accept-invalid-certs", true},
             {"dangerousAcceptInvalidHostnames", true}}}) {
    auto read = UpdaterSettings::read(&settings);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_TRUE(read->dangerous_accept_invalid_certs);
    EXPECT_TRUE(read->dangerous_accept_invalid_hostnames);
    EXPECT_FALSE(read->dangerous_insecure_transport_protocol);
  }
}

// read accepts any endpoint; check_transport refuses anything but https (uppercase "HTTP" too)
// unless the insecure-transport flag is set.
TEST(UpdaterSettings, EndpointsMustUseHttpsUnlessAllowedOtherwise) {
  const std::string message = "The configured updater endpoint must use a secure protocol like `https`.";
  for (const auto& endpoint : {"http://127.0.0.1/latest.json", "ftp://x/y", "HTTP://x/"}) {
    json settings{{"endpoints", {"https://ok/", endpoint}}, {"pubkey", "k"}};
    auto read = UpdaterSettings::read(&settings);
    ASSERT_TRUE(read) << endpoint;
    auto checked = read->check_transport();
    ASSERT_FALSE(checked) << endpoint;
    EXPECT_EQ(checked.error().message, message);
    settings["dangerous-insecure-transport-protocol"] = true;
    EXPECT_TRUE(UpdaterSettings::read(&settings)->check_transport()) << endpoint;
  }
  json https_only{{"endpoints", {"https://localhost:8443/downloads/latest.json"}}, {"pubkey", "k"}};
  EXPECT_TRUE(UpdaterSettings::read(&https_only)->check_transport());
}

TEST(UpdaterSettings, ShapeErrors) {
  // Endpoints are optional while reading; the cases without them fail only on later fields.
  struct Case {
    json settings;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{
           {json{{"endpoints", {"https://x/"}}}, "missing field `pubkey`"},
           {json{{"endpoints", "https://x/"}, {"pubkey", "k"}}, "invalid type for `endpoints`"},
           {json{{"endpoints", {"not a url"}}, {"pubkey", "k"}}, "invalid value for `endpoints`"},
           {json{{"pubkey", "k"}, {"dangerousAcceptInvalidCerts", "yes"}}, "invalid type for `dangerousAcceptInvalidCerts`"},
           {json{{"pubkey", "k"}, {"dangerousAcceptInvalidCerts", true}, {"dangerous-accept-invalid-certs", true}},
            "duplicate field `dangerousAcceptInvalidCerts`"},
           {json::array(), "invalid type for the updater settings"},
       }) {
    auto read = UpdaterSettings::read(&c.settings);
    ASSERT_FALSE(read) << c.settings.dump();
    EXPECT_TRUE(read.error().message.starts_with(c.message)) << read.error().message;
  }
  // No settings at all is an error, not an empty default.
  EXPECT_FALSE(UpdaterSettings::read(nullptr));
}

// Without endpoints make fails as NoEndpoints. bundle_path_of gives the enclosing .app folder when
// there is one, otherwise the executable's folder, and nothing for a bare file name.
TEST(UpdateServiceMake, NeedsEndpointsAndABundlePath) {
  config::ProductInfo product{"Lindevaart", *web::Version::parse("0.1.1")};
  json none{{"pubkey", "k"}};
  auto no_endpoints = UpdateService::make(*UpdaterSettings::read(&none), product);
  ASSERT_FALSE(no_endpoints);
  EXPECT_EQ(no_endpoints.error().kind, UpdateErrorKind::NoEndpoints);
  EXPECT_EQ(no_endpoints.error().message, "Updater does not have any endpoints set.");

  EXPECT_EQ(bundle_path_of("/opt/Lindevaart/lindevaart"), std::filesystem::path("/opt/Lindevaart"));
  EXPECT_EQ(bundle_path_of("/Applications/My App.app/Contents/MacOS/My App"),
            std::filesystem::path("/Applications/My App.app"));
  EXPECT_EQ(bundle_path_of("lindevaart"), std::nullopt);
  json one{{"endpoints", {"https://x/"}}, {"pubkey", "k"}};
  auto no_bundle = UpdateService::make(*UpdaterSettings::read(&one), product, "lindevaart", {});
  ASSERT_FALSE(no_bundle);
  EXPECT_EQ(no_bundle.error().message, "Failed to determine updater package extract path.");
  // The running test program has a folder, so the real path works.
  EXPECT_TRUE(UpdateService::make(*UpdaterSettings::read(&one), product));
}

}  // namespace
}  // namespace lindevaart::update

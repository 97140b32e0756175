// The update flow on the headless platform: the item's labels and enabled
// flag for each outcome of the check, the staged package and the click.
#include <gtest/gtest.h>

#include <mutex>

#include "config/shell_config.h"
#include "platform/headless/headless_platform.h"
#include "shell/app_builder.h"
#include "shell/menu_bar.h"
#include "support/log.h"
#include "update/update_flow.h"
#include "update/updater_service.h"
#include "update_test_support.h"

namespace lindevaart::update {
namespace {

using namespace fixtures;
using nlohmann::json;
using platform::headless::HeadlessPlatform;

// Error records of the application's own source.
class Records {
 public:
  // The sink keeps only Error records of the application's own source, so library errors do not
  // change the expected line lists; the lock guards m_lines between the sink and lines().
  Records() {
    log::set_sink([this](const log::Record& r) {
      if (r.level != log::Level::Error || r.source != log::AppSource) return;
      std::lock_guard lock(m_mutex);
      m_lines.emplace_back(r.message);
    });
  }
  // Removes the sink so that no later log record reaches this destroyed object.
  ~Records() { log::set_sink({}); }
  // Returns a copy taken under the lock.
  std::vector<std::string> lines() {
    std::lock_guard lock(m_mutex);
    return m_lines;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

// The builder hook adds no built-in services, so the updater registered in start is the only
// service present.
std::vector<std::unique_ptr<bridge::Service>> no_builtin_services(shell::App&) { return {}; }

class FlowTest : public ::testing::Test {
 protected:
  // Builds one real package from a sample bundle with "new" content and signs it with both keys;
  // every test of the suite serves this same package.
  static void SetUpTestSuite() {
    folder = new TempDir("lv-flow-");
    server = new UpdateServer();
    key = make_minisign_key(folder->path(), "publisher");
    stranger = make_minisign_key(folder->path(), "stranger");
    make_sample_bundle(folder->path() / "src/Lindevaart.app", "Lindevaart", "new");
    make_package(folder->path() / "src", "Lindevaart.app", folder->path() / "package.tar.gz");
    good_signature = base64(minisign_sign(key, folder->path() / "package.tar.gz"));
    foreign_signature = base64(minisign_sign(stranger, folder->path() / "package.tar.gz"));
  }
  static void TearDownTestSuite() {
    delete server;
    delete folder;
  }

  // The application with the given updater settings, "updater" registered,
  // the update item made and `PendingUpdate` in place, as setup leaves them.
  void start(json settings) {
    // Each call builds a fresh app on the fixture's one headless platform; tests that call start
    // twice replace app and item, while records keep collecting across both.
    auto context = config::create_context();
    ASSERT_TRUE(context) << context.error().message;
    context->config.services["updater"] = std::move(settings);
    shell::AppBuilder builder;
    builder.builtin_services(no_builtin_services)
        .on_menu_event([](shell::App& a, const std::string& id) { handle_menu_event(a, id); });
    auto made = std::move(builder).build(platform, std::move(*context));
    ASSERT_TRUE(made) << made.error().message;
    app = std::move(*made);
    // An https endpoint must pass here; RegistrationRefusesAnEndpointWithoutHttps relies on that.
    ASSERT_TRUE(app->register_service(make_updater_service()));
    auto made_item = shell::make_update_item(*app);
    ASSERT_TRUE(made_item);
    item = *made_item;
    ASSERT_TRUE(shell::install_menu_bar(*app, *item));
    // An empty staging slot: check_for_update fills it, and take or install_staged_update empty it
    // again.
    app->state().put(std::make_shared<PendingUpdate>());
  }

  // Endpoints plus the publisher's public key, so packages signed by the stranger fail
  // verification.
  static json settings_for(const std::vector<std::string>& endpoints) {
    return {{"endpoints", endpoints}, {"pubkey", key.pubkey_text()}};
  }

  // Serves a manifest offering `version` with the package and `signature`.
  void serve(const std::string& version, const std::string& signature,
             const std::string& platform_key = "darwin-aarch64-app") {
    // The manifest lists the package only under platform_key; the default matches the first of the
    // fallback platforms named in the failure message.
    server->set_routes(
        {{"/downloads/latest.json",
          {{"body", json{{"version", version},
                         {"platforms",
                          {{platform_key,
                            {{"url", server->url("/package.tar.gz")}, {"signature", signature}}}}}}
                        .dump()}}},
         {"/package.tar.gz", {{"body_file", (folder->path() / "package.tar.gz").string()}}}});
    // Serving also restarts the app, so every check sees the new routes with an empty slot.
    start(settings_for({server->url("/downloads/latest.json")}));
  }

  // Checks both the item object and what the headless platform shows, so a label change that never
  // reaches the platform menu fails.
  void expect_item(const std::string& label, bool enabled) {
    EXPECT_EQ(item->label(), label);
    EXPECT_EQ(item->enabled(), enabled);
    auto shown = platform.menu_item(shell::UpdateMenuItem::Id);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->label, label);
    EXPECT_EQ(shown->enabled, enabled);
  }

  HeadlessPlatform platform;
  std::unique_ptr<shell::ShellApp> app;
  std::shared_ptr<shell::UpdateMenuItem> item;
  Records records;
  static inline TempDir* folder = nullptr;
  static inline UpdateServer* server = nullptr;
  static inline MinisignKey key, stranger;
  static inline std::string good_signature, foreign_signature;
};

// The label the item has before any check ends.
const std::string Searching = "Zoeken naar updates\u2026";

TEST_F(FlowTest, RegistrationRefusesAnEndpointWithoutHttps) {
  // The https server endpoint passes the assert in start; a separate app with an http endpoint
  // then builds but is refused at registration.
  start(settings_for({server->url("/x")}));
  auto context = config::create_context();
  context->config.services["updater"] = settings_for({"http://127.0.0.1/downloads/latest.json"});
  HeadlessPlatform other;
  shell::AppBuilder builder;
  builder.builtin_services(no_builtin_services);
  auto made = std::move(builder).build(other, std::move(*context));
  ASSERT_TRUE(made);
  auto registered = (*made)->register_service(make_updater_service());
  ASSERT_FALSE(registered);
  EXPECT_NE(registered.error().message.find(
                "The configured updater endpoint must use a secure protocol like `https`."),
            std::string::npos)
      << registered.error().message;
}

// The manifest says "v1.4.0"; the staged offer stores "1.4.0", and the label puts the "v" back in
// front of it.
TEST_F(FlowTest, ANewerVerifiedPackageIsStagedAndOffered) {
  serve("v1.4.0", good_signature);
  // Before the check, the item shows the searching label and cannot be clicked.
  expect_item(Searching, false);
  check_for_update(*app, item);
  expect_item("Herstart om bij te werken naar v1.4.0", true);
  EXPECT_EQ(records.lines(), std::vector<std::string>{});

  auto staged = app->state().get<PendingUpdate>()->take();
  ASSERT_TRUE(staged);
  EXPECT_EQ(staged->offer.version, "1.4.0");
  // The staged bytes are the whole package, the same size as the file on disk.
  EXPECT_EQ(staged->bytes.size(), read_bytes(folder->path() / "package.tar.gz").size());
}

TEST_F(FlowTest, NothingNewerEndsUpToDate) {
  // Version 0.1.1 counts as not newer, while 0.2.0 in the other tests does.
  serve("0.1.1", good_signature);
  check_for_update(*app, item);
  expect_item("Lindevaart is up-to-date", false);

  // A 204 answer with no body also ends up-to-date; start is called again for a fresh app and an
  // empty slot.
  server->set_routes({{"/downloads/latest.json", {{"status", 204}}}});
  start(settings_for({server->url("/downloads/latest.json")}));
  check_for_update(*app, item);
  expect_item("Lindevaart is up-to-date", false);
  // Neither check staged anything.
  EXPECT_FALSE(app->state().get<PendingUpdate>()->take());
}

TEST_F(FlowTest, FailedChecksEndQuietlyWithTheirLabel) {
  // Not newer, but no entry for this platform.
  serve("0.1.0", good_signature, "linux-x86_64");
  check_for_update(*app, item);
  // The check fails on the platform lookup even though 0.1.0 is not newer, so it does not end
  // up-to-date.
  expect_item("Controle op updates mislukt", false);

  // Nothing listening.
  start(settings_for({"https://127.0.0.1:" + std::to_string(unused_port()) + "/downloads/latest.json"}));
  check_for_update(*app, item);
  expect_item("Controle op updates mislukt", false);

  const auto lines = records.lines();
  // Each failed check logs exactly one error line, prefixed with the item's label.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Controle op updates mislukt: None of the fallback platforms "
                      "`[\"darwin-aarch64-app\", \"darwin-aarch64\"]` were found in the response "
                      "`platforms` object");
  // Only the start is compared, since the rest of the connection error varies.
  EXPECT_TRUE(lines[1].starts_with("Controle op updates mislukt: error sending request")) << lines[1];
}

TEST_F(FlowTest, APackageThatDoesNotVerifyIsNotStaged) {
  // The download step fails, with its own label and log prefix, different from those of a failed
  // check, and the slot stays empty.
  serve("0.2.0", foreign_signature);
  check_for_update(*app, item);
  expect_item("Update downloaden mislukt", false);
  EXPECT_FALSE(app->state().get<PendingUpdate>()->take());
  EXPECT_EQ(records.lines(),
            std::vector<std::string>{"Downloaden van update mislukt: The signature was created "
                                     "with a different key than the one provided"});
}

TEST_F(FlowTest, WithoutAServiceTheItemKeepsItsStartLabel) {
  // Registration passes with an empty endpoint list, but the check cannot create its updater; it
  // logs that and leaves the item untouched.
  start(json{{"endpoints", json::array()}, {"pubkey", key.pubkey_text()}});
  check_for_update(*app, item);
  expect_item(Searching, false);
  EXPECT_EQ(records.lines(),
            std::vector<std::string>{"Kon updater niet initialiseren: Updater does not have any endpoints set."});
}

TEST_F(FlowTest, AClickInstallsTheStagedPackageOnceOnly) {
  serve("0.2.0", good_signature);
  check_for_update(*app, item);
  // The staged offer is taken out, aimed at a test bundle and put back, so that the install below
  // does not touch the running program.
  auto pending = app->state().get<PendingUpdate>();
  // Point the staged offer at a bundle of the test, not at this program.
  auto staged = pending->take();
  ASSERT_TRUE(staged);
  const auto bundle = folder->path() / "installed/Lindevaart.app";
  make_sample_bundle(bundle, "Lindevaart", "old");
  staged->offer.bundle_path = bundle;
  pending->put(std::move(staged->offer), std::move(staged->bytes));

  // The install consumes the slot, so the second call finds nothing.
  EXPECT_EQ(install_staged_update(*pending, {}), StagedInstall::Installed);
  // Root times are not compared, since the installed bundle folder gets a fresh time.
  EXPECT_EQ(tree_differences(folder->path() / "src/Lindevaart.app", bundle, false), std::vector<std::string>{});
  // A second click finds nothing.
  EXPECT_EQ(install_staged_update(*pending, {}), StagedInstall::NothingStaged);
}

TEST_F(FlowTest, AFailedInstallKeepsTheItemAndASecondClickDoesNothing) {
  serve("0.2.0", good_signature);
  check_for_update(*app, item);
  auto pending = app->state().get<PendingUpdate>();
  auto staged = pending->take();
  ASSERT_TRUE(staged);
  // A bundle in a folder that does not exist makes the install fail.
  staged->offer.bundle_path = folder->path() / "no such folder/Lindevaart.app";
  pending->put(std::move(staged->offer), std::move(staged->bytes));

  // Other menu ids are not the flow's; the update item's click installs,
  // fails, and leaves the item as it was.
  // (The application's menu events, as the event loop delivers them.)
  app->on_menu_event("something-else");
  // The update item's own id; the flow takes the staged update and tries to install it.
  app->on_menu_event(std::string(shell::UpdateMenuItem::Id));
  // On failure the item keeps its restart label and stays enabled.
  expect_item("Herstart om bij te werken naar v0.2.0", true);
  EXPECT_EQ(records.lines(),
            std::vector<std::string>{"Installeren van update mislukt: No such file or directory"});
  // The failed click still emptied the slot.
  EXPECT_FALSE(pending->take());

  // The next click finds the slot empty.
  app->on_menu_event(std::string(shell::UpdateMenuItem::Id));
  // No new error record: the empty slot makes the click do nothing.
  EXPECT_EQ(records.lines().size(), 1u);
  expect_item("Herstart om bij te werken naar v0.2.0", true);
}

}  // namespace
}  // namespace lindevaart::update

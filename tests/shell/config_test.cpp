/*
 * Checks that the shell context from config::create_context carries the expected product identity,
 * exactly one main window, the security block and service settings, and the bundled default icon,
 * and that the web content policy answers the page's requests as expected. A fixture builds a
 * fresh context for each test and reads its config through a reference into that context. Window
 * and webview options are not stored in the config; they are derived from the window settings by
 * shell::window_options and shell::webview_options, which the main-window test calls directly.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "config/default_icon.h"
#include "config/shell_config.h"
#include "deployment.h"
#include "shell/main_window.h"
#include "shell/web_content_policy.h"

namespace lindevaart {
namespace {

using Json = nlohmann::json;

class ConfigTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so `context` must stay above `config`: the
  // reference on the next line binds into it, and swapping the two would bind to an object not yet
  // built. value() assumes creation succeeds for the built-in configuration.
  config::ShellContext context = config::create_context().value();
  const config::ShellConfig& config = context.config;
  // The production host that both the window URL and the updater endpoint are expected to be built
  // from.
  const std::string host{deployment::ProductionHost};
};

TEST_F(ConfigTest, IdentityAndProductInfo) {
  EXPECT_EQ(config.product_name, "Lindevaart");
  EXPECT_EQ(config.main_binary_name, "Lindevaart");
  EXPECT_EQ(config.identifier, "nl.lindevaart.app");
  EXPECT_EQ(config.version, "0.1.1");
  // The bundle's version comes from the build; both must agree.
  EXPECT_EQ(config.version, LINDEVAART_PROJECT_VERSION);
  EXPECT_EQ(context.product.name, "Lindevaart");
  EXPECT_EQ(context.product.version, web::Version::parse("0.1.1").value());
  EXPECT_EQ(config.staging_host, deployment::StagingHost);
}

TEST_F(ConfigTest, TheOneMainWindow) {
  ASSERT_EQ(config.windows.size(), 1u);
  const auto& w = config.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, "https://" + host + "/new");
  EXPECT_EQ(w.title, "Lindevaart");
  // Comparing as pairs reports width and height together when either differs.
  EXPECT_EQ(std::pair(w.width, w.height), std::pair(1280, 832));
  EXPECT_EQ(w.min_width, 420);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_FALSE(w.max_width.has_value());
  EXPECT_FALSE(w.max_height.has_value());
  EXPECT_FALSE(w.drag_drop_enabled);
  EXPECT_FALSE(w.incognito);
  EXPECT_FALSE(w.user_agent.has_value());
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.visible &&
              w.focus && w.decorations);

  // The window options take the context's default icon; only its presence is checked here, its
  // pixels are checked in DefaultIconIs32By32Rgba.
  const auto window = shell::window_options(w, context.default_icon);
  EXPECT_EQ(window.content_size, (platform::Size{1280, 832}));
  EXPECT_EQ(window.title, "Lindevaart");
  ASSERT_TRUE(window.icon.has_value());
  // The config identifier is passed as the data store identifier and is expected back unchanged,
  // with a persistent store.
  const auto webview = shell::webview_options(w, config.identifier);
  EXPECT_EQ(webview.data_store_identifier, "nl.lindevaart.app");
  EXPECT_EQ(webview.url, "https://" + host + "/new");
  EXPECT_TRUE(webview.persistent_data_store);
  EXPECT_FALSE(webview.drag_drop_enabled);
}

TEST_F(ConfigTest, SecurityAndServiceSettings) {
  EXPECT_FALSE(config.security.content_security_policy.has_value());
  EXPECT_FALSE(config.security.freeze_prototype);
  EXPECT_FALSE(config.security.asset_protocol_enabled);
  EXPECT_EQ(config.security.pattern, "brownfield");

  // Two services carry settings, deep-link and updater; the loop at the end confirms that the
  // other named services have none.
  EXPECT_EQ(config.services.size(), 2u);
  ASSERT_NE(config.service_settings("deep-link"), nullptr);
  EXPECT_EQ(config.service_settings("deep-link")->dump(),
            R"({"desktop":{"schemes":["lindevaart"]}})");
  const Json* updater = config.service_settings("updater");
  ASSERT_NE(updater, nullptr);
  EXPECT_EQ(updater->size(), 2u);
  EXPECT_EQ(updater->at("endpoints"), Json::array({"https://" + host + "/downloads/latest.json"}));
  const auto pubkey = updater->at("pubkey").get<std::string>();
  // Both the length and the exact value are checked against the deployment constant, so that
  // constant must keep its 152 characters.
  EXPECT_EQ(pubkey.size(), 152u);
  EXPECT_EQ(pubkey, deployment::UpdaterPubkey);
  for (const char* name : {"dialog", "fs", "opener", "single-instance"})
    EXPECT_EQ(config.service_settings(name), nullptr) << name;
}

TEST_F(ConfigTest, DefaultIconIs32By32Rgba) {
  const auto& icon = context.default_icon;
  EXPECT_EQ(icon.width, 32);
  EXPECT_EQ(icon.height, 32);
  // A pointer comparison: the icon refers to the same buffer as default_icon_pixels instead of
  // holding its own copy. 4096 bytes is 32 × 32 pixels × 4 RGBA bytes.
  EXPECT_EQ(icon.rgba, config::default_icon_pixels().data());
  EXPECT_EQ(config::default_icon_pixels().size(), 4096u);
  // Opaque in the middle, transparent in the very corner.
  EXPECT_EQ(icon.rgba[(16 * 32 + 16) * 4 + 3], 0xFF);
  EXPECT_EQ(icon.rgba[3], 0x00);
}

TEST(WebContentPolicy, AnswersThePagesOwnRequests) {
  const auto policy = shell::web_content_policy();
  // Navigation is allowed for every string tried, including a custom scheme and text that does not
  // parse as a URL.
  for (const char* url : {"https://localhost:8443/new", "https://elders.example/", "about:blank",
                          "not a url", "lindevaart://x"})
    EXPECT_TRUE(policy.allow_navigation(url)) << url;
  EXPECT_FALSE(policy.allow_new_window("https://localhost:8443/new"));
  EXPECT_FALSE(policy.allow_download("https://localhost:8443/file.pdf"));
  // A file input that allows several files and directories is still answered by showing the open
  // panel.
  EXPECT_EQ(policy.file_input({.allow_multiple = true, .allow_directories = true}),
            platform::FileInputAnswer::ShowOpenPanel);
  EXPECT_TRUE(policy.allow_media(platform::MediaKind::Camera));
  EXPECT_TRUE(policy.allow_media(platform::MediaKind::Microphone));
  EXPECT_FALSE(policy.allow_media(platform::MediaKind::Display));
}

}  // namespace
}  // namespace lindevaart

/*
 * Assembles the whole ShellContext from fixed values and deployment constants: the product
 * identity, one "main" window on the production host, service settings for deep links and the
 * updater, then the capability table, asset map and default icon. Each parse step returns a
 * failure at once, so a context that is returned has all five fields set.
 */
#include "config/shell_config.h"

#include "config/asset_map.h"
#include "config/capabilities.h"
#include "config/default_icon.h"
#include "deployment.h"
#include "web/url.h"

namespace lindevaart::config {
namespace {

constexpr std::string_view ProductName = "Lindevaart";
constexpr std::string_view Version = "0.1.1";

WindowSettings main_window(const std::string& production_host) {
  WindowSettings window;
  window.label = "main";
  window.create = true;
  window.url = "https://" + production_host + "/new";
  window.title = std::string(ProductName);
  window.width = 1280;
  window.height = 832;
  window.min_width = 420;
  window.min_height = 600;
  window.drag_drop_enabled = false;
  return window;
}

ServiceSettings service_settings(const std::string& production_host) {
  using Json = nlohmann::json;
  ServiceSettings services;
  // The shape desktop_schemes reads: a "desktop" object with a "schemes" array.
  services["deep-link"] = Json{{"desktop", Json{{"schemes", Json::array({"lindevaart"})}}}};
  // One update endpoint on the production host, plus the public key taken from the deployment
  // values.
  services["updater"] = Json{
      {"endpoints", Json::array({"https://" + production_host + "/downloads/latest.json"})},
      {"pubkey", std::string(deployment::UpdaterPubkey)},
  };
  return services;
}

}  // namespace

Result<ShellContext> create_context() {
  ShellConfig config;
  config.product_name = std::string(ProductName);
  config.main_binary_name = std::string(ProductName);
  config.version = std::string(Version);
  config.identifier = "nl.lindevaart.app";
  config.production_host = std::string(deployment::ProductionHost);
  config.staging_host = std::string(deployment::StagingHost);
  config.windows.push_back(main_window(config.production_host));
  // The window address is a fixed text; one that does not parse is a build
  // defect (a deployment host CMake let through) and fails creation.
  for (const auto& window : config.windows)
    if (!web::Url::parse(window.url)) return fail("the window address " + window.url + " does not parse");
  config.services = service_settings(config.production_host);

  // Parsed from the same constant that fills config.version.
  auto version = web::Version::parse(Version);
  if (!version) return fail("the product version does not parse: " + version.error());

  ShellContext context;
  // Built before config is moved, while its product name is still readable.
  context.product = ProductInfo{config.product_name, std::move(*version)};
  auto capabilities = bridge::make_capability_table(config.production_host, config.staging_host);
  if (!capabilities)
    return fail("the capability table does not resolve: " + capabilities.error().message);
  context.capabilities = std::move(*capabilities);
  context.assets = make_asset_map();
  context.default_icon = default_icon();
  // Moved last, because the steps above read its host fields.
  context.config = std::move(config);
  return context;
}

}  // namespace lindevaart::config

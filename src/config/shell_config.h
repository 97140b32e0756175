#pragma once
// The configuration compiled into the application. Made once by context
// creation, immutable afterwards, read by everyone without a lock.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "web/semver.h"

namespace lindevaart::bridge { class CapabilityTable; }

namespace lindevaart::config {

class AssetMap;

struct WindowSettings {
  std::string label = "main";
  bool create = true;
  std::string url;  // "https://" + production host + "/new"
  std::string title;
  int width = 1280;
  int height = 832;
  std::optional<int> min_width, min_height, max_width, max_height;
  bool drag_drop_enabled = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool visible = true, focus = true, decorations = true;
  bool incognito = false;
  std::optional<std::string> user_agent;
};

struct SecuritySettings {
  std::optional<std::string> content_security_policy;  // none
  bool freeze_prototype = false;
  bool asset_protocol_enabled = false;
  std::string pattern = "brownfield";
};

// Service name -> settings entry.
using ServiceSettings = std::map<std::string, nlohmann::json, std::less<>>;

struct ShellConfig {
  std::string product_name;       // "Lindevaart"
  std::string main_binary_name;   // "Lindevaart"
  std::string version;            // "0.1.1"
  std::string identifier;         // "nl.lindevaart.app"
  std::string production_host;    // deployment value, may carry a port
  std::string staging_host;       // deployment value, may carry a port
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  ServiceSettings services;

  // The settings entry of a service, or nullptr when it has none.
  [[nodiscard]] const nlohmann::json* service_settings(std::string_view name) const {
    auto it = services.find(name);
    return it == services.end() ? nullptr : &it->second;
  }
};

struct ProductInfo {
  std::string name;
  web::Version version;
};

// What context creation returns; owned by the application until exit.
struct ShellContext {
  ShellConfig config;
  std::shared_ptr<const AssetMap> assets;
  platform::Icon default_icon;
  ProductInfo product;
  std::shared_ptr<const bridge::CapabilityTable> capabilities;
};

// Context creation: builds the whole configuration from compiled-in texts.
// Fails only on a build defect (a fixed text that does not parse).
[[nodiscard]] Result<ShellContext> create_context();

}  // namespace lindevaart::config

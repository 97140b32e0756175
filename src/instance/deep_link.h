#pragma once
// The service "deep-link": takes in links of the application's own URL
// schemes, announces them to the page as "deep-link://new-url" and keeps the
// most recent ones for "plugin:deep-link|get_current".
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/service.h"

namespace lindevaart::instance {

inline constexpr std::string_view NewUrlEvent = "deep-link://new-url";

// One per application, in the state registry. Nothing of it is stored on disk.
class DeepLinkState {
 public:
  explicit DeepLinkState(nlohmann::json settings) : m_settings(std::move(settings)) {}

  // Nothing before the first delivery; afterwards the URLs of the last one.
  [[nodiscard]] std::optional<std::vector<std::string>> current() const;
  // Replaces (never merges) the current links.
  void replace(std::vector<std::string> urls);
  [[nodiscard]] const nlohmann::json& settings() const { return m_settings; }

 private:
  mutable std::mutex m_mutex;
  std::optional<std::vector<std::string>> m_current;
  const nlohmann::json m_settings;
};

// The URL schemes that a "deep-link" settings entry declares for desktop
// systems ({"desktop": {"schemes": [...]}}, or a list of such objects).
[[nodiscard]] std::vector<std::string> desktop_schemes(const nlohmann::json& settings);

[[nodiscard]] std::unique_ptr<bridge::Service> make_deep_link_service();

}  // namespace lindevaart::instance

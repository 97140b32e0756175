#pragma once
// The "updater" service of the application. Registering it reads and checks
// the updater settings; it offers the page no commands.
#include <memory>

#include "bridge/service.h"

namespace lindevaart::update {

inline constexpr std::string_view UpdaterServiceName = "updater";

// Registration fails with the settings' error, or with "The configured
// updater endpoint must use a secure protocol like `https`." for an endpoint
// that does not use https.
[[nodiscard]] std::unique_ptr<bridge::Service> make_updater_service();

}  // namespace lindevaart::update

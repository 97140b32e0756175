#pragma once
// The application's two capability definitions and the table resolved from
// them: what the shell's own content and the web application may call.
#include <memory>
#include <string_view>
#include <vector>

#include "bridge/capability_table.h"
#include "support/error.h"

namespace lindevaart::config {

// The local grant set and the web grant set, for the window "main". The
// remote origins are "https://" + each host (host[:port], nothing else).
[[nodiscard]] std::vector<bridge::CapabilityDefinition> capability_definitions(
    std::string_view production_host, std::string_view staging_host);

}  // namespace lindevaart::config

namespace lindevaart::bridge {

// Resolves the capability definitions into the authorization table, once,
// during context creation. Fails only on a build defect (a pattern or glob
// text that does not parse).
[[nodiscard]] Result<std::shared_ptr<const CapabilityTable>> make_capability_table(
    std::string_view production_host, std::string_view staging_host);

}  // namespace lindevaart::bridge

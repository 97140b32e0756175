#pragma once
// The service "fs": the page's file commands "open", "write" and
// "write_file", each confined to the paths the scopes allow.
#include <memory>
#include <string>

#include "bridge/service.h"
#include "services/allowed_paths.h"
#include "shell/state_registry.h"

namespace lindevaart::services {

// The run-time allowed paths shared by the dialog and file services; made on
// first use.
[[nodiscard]] std::shared_ptr<AllowedPaths> shared_allowed_paths(shell::StateRegistry& state);

// Whether the file commands may use `path` (absolute, lexically normal):
// allowed by the call's command scope, the service's global scope or the
// run-time list, and denied by neither scope.
[[nodiscard]] bool path_allowed(const bridge::CommandCall& call, const AllowedPaths& runtime,
                                const std::string& path);

[[nodiscard]] std::unique_ptr<bridge::Service> make_fs_service();

}  // namespace lindevaart::services

#pragma once
// The service "dialog": the page's "save" command shows the system's save
// panel attached to the calling window. The chosen path becomes writable for
// the file commands.
#include <memory>
#include <optional>
#include <string_view>

#include "bridge/service.h"
#include "platform/platform.h"
#include "support/error.h"

namespace lindevaart::services {

// The panel for the page's `options` object ({title, filters, defaultPath,
// canCreateDirectories}); the error names what was malformed.
[[nodiscard]] Result<platform::SaveDialogOptions> save_dialog_options(const bridge::Json& options);

// Where the panel starts for `defaultPath`: an existing folder is opened with
// no proposed name; any other path gives its parent folder (when it has one)
// and its last component as the proposed name.
void apply_default_path(platform::SaveDialogOptions& dialog, std::string_view default_path);

[[nodiscard]] std::unique_ptr<bridge::Service> make_dialog_service();

}  // namespace lindevaart::services

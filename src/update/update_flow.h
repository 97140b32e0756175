#pragma once
// The update flow: once per start, in the background, check for a newer
// version, download and verify it silently, and offer a restart through the
// update menu item; the item's click installs the package over the bundle
// and relaunches. Failures end the flow quietly with their label and one
// diagnostic record; nothing is shown in a dialog or retried.
#include <memory>
#include <string>
#include <string_view>

#include "update/installer.h"
#include "update/pending_update.h"

namespace lindevaart::shell {
class App;
class UpdateMenuItem;
}  // namespace lindevaart::shell

namespace lindevaart::update {

// The item's labels ("Lindevaart" is the product name, fixed text).
inline constexpr std::string_view CheckFailedLabel = "Controle op updates mislukt";
inline constexpr std::string_view UpToDateLabel = "Lindevaart is up-to-date";
inline constexpr std::string_view DownloadFailedLabel = "Update downloaden mislukt";
inline constexpr std::string_view ReadyLabelPrefix = "Herstart om bij te werken naar v";

// The start-up check, run as a detached task on a runtime worker once
// `PendingUpdate` is registered. Relabels (and, with a package staged,
// enables) `item`.
void check_for_update(shell::App& app, std::shared_ptr<shell::UpdateMenuItem> item);

// Every menu event, on the main thread. For the update item's id: takes the
// staged package out, installs it and restarts the application; a failed
// install leaves the item as it is (its next click finds nothing staged).
void handle_menu_event(shell::App& app, const std::string& id);

enum class StagedInstall { NothingStaged, Installed, Failed };

// The install part of the click, without the restart: takes the package out
// of `pending` and installs it over the offer's bundle path.
[[nodiscard]] StagedInstall install_staged_update(PendingUpdate& pending,
                                                  const PrivilegedShell& privileged_shell);

}  // namespace lindevaart::update

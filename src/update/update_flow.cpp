/*
 * Runs the background update check and the click that installs its result. check_for_update reads
 * the settings, asks the service for an offer, downloads and verifies the package, and stages it
 * in the shared PendingUpdate. It relabels the menu item at each outcome. A menu click later takes
 * the staged package out, installs it through the platform's privileged shell and restarts on
 * success. Each failure writes one log record with a Dutch prefix.
 */
#include "update/update_flow.h"

#include "config/shell_config.h"
#include "shell/app.h"
#include "shell/menu_bar.h"
#include "support/log.h"
#include "update/downloader.h"
#include "update/update_service.h"
#include "update/updater_settings.h"

namespace lindevaart::update {
namespace {

// Logs the prefix and the error message as one error record from the application source.
void record(std::string_view prefix, const std::string& error) {
  log::error(log::AppSource, std::string(prefix) + error);
}

}  // namespace

void check_for_update(shell::App& app, std::shared_ptr<shell::UpdateMenuItem> item) {
  // Everything the task needs from the application is taken now, before
  // any network wait: the application may be torn down at quit while the
  // task still waits, and only shared objects are touched after that.
  auto pending = app.state().get<PendingUpdate>();
  auto settings = UpdaterSettings::read(app.config().service_settings("updater"));
  if (!settings) return record("Kon updater niet initialiseren: ", settings.error().message);
  auto service = UpdateService::make(*settings, app.context().product);
  if (!service) return record("Kon updater niet initialiseren: ", service.error().message);

  // Three outcomes: an error, an empty result (already up to date), or an offer to download.
  auto checked = service->check();
  if (!checked) {
    record("Controle op updates mislukt: ", checked.error().message);
    (void)item->set_label(std::string(CheckFailedLabel));
    return;
  }
  if (!*checked) {
    (void)item->set_label(std::string(UpToDateLabel));
    return;
  }

  UpdateOffer& offer = **checked;
  // Copied because the offer is moved into pending before the ready label is built.
  const std::string version = offer.version;
  auto package = download_and_verify(offer, {}, {});
  if (!package) {
    record("Downloaden van update mislukt: ", package.error().message);
    (void)item->set_label(std::string(DownloadFailedLabel));
    return;
  }

  // Without a registered PendingUpdate, the verified package is dropped and the label stays
  // unchanged.
  if (!pending) return;  // setup registers it before starting this task
  pending->put(std::move(offer), std::move(*package));
  (void)item->set_label(std::string(ReadyLabelPrefix) + version);
  (void)item->set_enabled(true);
}

StagedInstall install_staged_update(PendingUpdate& pending, const PrivilegedShell& privileged_shell) {
  // take removes the package, so a later call after a failed install returns NothingStaged.
  auto staged = pending.take();
  if (!staged) return StagedInstall::NothingStaged;
  auto installed = install_package(staged->bytes, staged->offer.bundle_path, privileged_shell);
  if (!installed) {
    record("Installeren van update mislukt: ", installed.error().message);
    return StagedInstall::Failed;
  }
  return StagedInstall::Installed;
}

void handle_menu_event(shell::App& app, const std::string& id) {
  if (id != shell::UpdateMenuItem::Id) return;
  auto pending = app.state().get<PendingUpdate>();
  if (!pending) return;
  // The lambda holds app by reference and is only used during this synchronous install.
  const auto outcome = install_staged_update(*pending, [&app](const std::string& command) {
    return app.platform().run_privileged_shell(command);
  });
  if (outcome == StagedInstall::Installed) app.restart();
}

}  // namespace lindevaart::update

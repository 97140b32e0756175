/*
 * Registers the "updater" service: its initialisation reads the updater settings and then requires
 * https endpoints unless insecure transport is allowed, returning the first error as the
 * registration failure.
 */
#include "update/updater_service.h"

#include "update/updater_settings.h"

namespace lindevaart::update {
namespace {

class UpdaterService final : public bridge::Service {
 public:
  [[nodiscard]] std::string_view name() const override { return UpdaterServiceName; }

  Result<void> initialise(shell::App&, const bridge::Json* settings) override {
    auto read = UpdaterSettings::read(settings);
    if (!read) return std::unexpected(read.error());
    return read->check_transport();
  }
};

}  // namespace

std::unique_ptr<bridge::Service> make_updater_service() { return std::make_unique<UpdaterService>(); }

}  // namespace lindevaart::update

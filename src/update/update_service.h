#pragma once
// The update service: asks the update server whether a version newer than
// the running one exists, and names the package for this platform.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/platform.h"
#include "update/http_client.h"
#include "update/release_manifest.h"
#include "update/update_error.h"
#include "update/updater_settings.h"
#include "web/semver.h"
#include "web/url.h"

namespace lindevaart::config { struct ProductInfo; }

namespace lindevaart::update {

inline constexpr std::string_view UserAgent = "zelto-plugin-updater/2.10.1";

enum class BundleType { Deb, Rpm, AppImage, Msi, Nsis, App };

// The word a bundle type adds to the first platform key ("app").
[[nodiscard]] std::string_view installer_word(BundleType type);

// What the HTTP client of the check and of the download is told.
struct RequestSettings {
  platform::Headers headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
  bool no_proxy = false;
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
};

// The HTTP client of the check and the download: our User-Agent and
// `request`'s timeout, proxy and TLS settings.
[[nodiscard]] inline HttpClientOptions client_options(const RequestSettings& request) {
  HttpClientOptions options;
  options.user_agent = std::string(UserAgent);
  options.timeout = request.timeout;
  options.proxy = request.proxy;
  options.no_proxy = request.no_proxy;
  options.accept_invalid_certs = request.accept_invalid_certs;
  options.accept_invalid_hostnames = request.accept_invalid_hostnames;
  return options;
}

struct UpdateOffer {
  std::string version;          // normalised, no leading "v"
  std::string current_version;
  std::optional<std::string> notes;
  std::optional<Rfc3339Time> date;
  std::string target;           // "darwin", or the target override
  std::string download_url;
  std::string signature;        // base64 of a minisign signature file
  nlohmann::json raw_manifest;
  // Copied from the service.
  std::string pubkey;
  RequestSettings request;
  std::filesystem::path bundle_path;
  std::string app_name;
  std::vector<std::string> process_arguments;
};

// Whether to update from `current` to what the manifest offers.
using VersionComparator = std::function<bool(const web::Version& current, const ReleaseManifest&)>;

struct UpdateService {
  std::vector<web::Url> endpoints;
  std::string pubkey;
  web::Version current_version;
  std::string app_name;
  std::string os = "darwin";
  std::string arch = "aarch64";
  BundleType bundle_type = BundleType::App;
  std::optional<std::string> target;  // overrides the platform key
  RequestSettings request;
  VersionComparator version_comparator;
  std::filesystem::path bundle_path;
  std::vector<std::string> process_arguments;

  // From the registered settings and the product, for the running
  // executable. Fails without endpoints, without the executable's path (a
  // file-system error) or without a bundle path.
  [[nodiscard]] static UpdateResult<UpdateService> make(const UpdaterSettings& settings,
                                                        const config::ProductInfo& product);
  // The same for a given executable and arguments.
  [[nodiscard]] static UpdateResult<UpdateService> make(const UpdaterSettings& settings,
                                                        const config::ProductInfo& product,
                                                        const std::filesystem::path& executable,
                                                        std::vector<std::string> arguments);

  // Nothing when there is no newer version; otherwise the offer. Blocking:
  // runs on the update task's thread.
  [[nodiscard]] UpdateResult<std::optional<UpdateOffer>> check() const;
};

// The bundle folder of an executable: its folder, or, inside a bundle's
// "Contents/MacOS", the bundle folder two levels up.
[[nodiscard]] std::optional<std::filesystem::path> bundle_path_of(
    const std::filesystem::path& executable);

}  // namespace lindevaart::update

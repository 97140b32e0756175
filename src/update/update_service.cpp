/*
 * Checks the configured update endpoints in order for a release manifest and turns it into an
 * update offer for this platform. UpdateService::make fills the service from the updater settings,
 * the product info and the executable's bundle folder. check builds each endpoint's address from
 * the current version, target or os, arch and installer word, and asks it through ask_endpoint,
 * which sorts the HTTP answer into an EndpointOutcome. The first valid manifest ends the loop. Its
 * platform entry is then chosen, and an UpdateOffer is built from the manifest and copied service
 * fields only when the release is newer.
 */
#include "update/update_service.h"

#include "config/shell_config.h"
#include "platform/process_arguments.h"
#include "support/log.h"
#include "update/endpoint_address.h"
#include "update/http_client.h"
#include "update/json_document.h"
#include "update/process.h"

namespace lindevaart::update {
namespace {

constexpr std::string_view LogSource = "zelto_plugin_updater";

// Compact output (indent -1); the replace handler swaps invalid UTF-8 in strings for U+FFFD
// instead of throwing, so logging a response cannot fail.
std::string dump(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Keeps the raw JSON beside the parsed manifest because the offer carries both.
struct Fetched {
  nlohmann::json raw;
  ReleaseManifest manifest;
};

// One endpoint's answer, as the check loop weighs it.
struct EndpointOutcome {
  enum class Kind { Manifest, NoUpdate, SendFailed, BadStatus, BadManifest } kind;
  std::optional<Fetched> fetched;
  std::optional<UpdateError> error;
};

// Returns a failure, which ends the whole check, only when the client cannot be made, the transfer
// fails while reading the body, or the body is not JSON. Send failures, non-2xx statuses and
// invalid manifests come back as outcomes, so check moves on to the next endpoint.
UpdateResult<EndpointOutcome> ask_endpoint(const std::string& address,
                                           const platform::Headers& headers,
                                           const RequestSettings& request) {
  auto client = HttpClient::make(client_options(request));
  if (!client) return update_failure(UpdateErrorKind::Transfer, client.error());
  if (!client->proxies().description.empty())
    log::debug(LogSource, client->proxies().description);

  std::string body;
  auto head = client->get(
      address, headers,
      [](const HttpResponseHead& h) {
        // The body is read only for 2xx statuses other than 204, so for every other status `body`
        // stays empty.
        return h.status >= 200 && h.status <= 299 && h.status != 204 ? BodyAction::Read
                                                                     : BodyAction::Skip;
      },
      [&body](std::span<const std::uint8_t> chunk) {
        // Chunks are appended in arrival order; returning true keeps the transfer going.
        body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return true;
      });
  if (!head) {
    UpdateError error{UpdateErrorKind::Transfer, head.error().message};
    // A failure in the body phase aborts the check. An earlier failure, such as a failed
    // connection, is logged and reported as SendFailed so the next endpoint gets a turn.
    if (head.error().phase == HttpFailure::Phase::Body) return std::unexpected(error);
    log::error(LogSource, "failed to check for updates: " + error.message);
    return EndpointOutcome{EndpointOutcome::Kind::SendFailed, std::nullopt, error};
  }
  // No error is attached, so a run of endpoints that all answer, say, 500 ends in ReleaseNotFound
  // rather than a transfer error.
  if (head->status < 200 || head->status > 299) {
    log::error(LogSource, "update endpoint did not respond with a successful status code");
    return EndpointOutcome{EndpointOutcome::Kind::BadStatus, std::nullopt, std::nullopt};
  }
  // 204 is a definite "no update": check returns at once without asking later endpoints.
  if (head->status == 204) {
    log::debug(LogSource, "update endpoint returned 204 No Content");
    return EndpointOutcome{EndpointOutcome::Kind::NoUpdate, std::nullopt, std::nullopt};
  }

  // Undecodable JSON ends the check, while JSON that is not a valid manifest only moves on to the
  // next endpoint.
  auto document = parse_json_document(body);
  if (!document)
    return update_failure(UpdateErrorKind::Transfer, "error decoding response body: " + document.error());
  log::debug(LogSource, "update response: " + dump(document->value));
  auto manifest = ReleaseManifest::read(*document);
  if (!manifest) {
    log::error(LogSource, "failed to deserialize update response: " + manifest.error());
    return EndpointOutcome{EndpointOutcome::Kind::BadManifest, std::nullopt,
                           UpdateError{UpdateErrorKind::InvalidManifest, manifest.error()}};
  }
  log::debug(LogSource, "parsed release response " + manifest->describe());
  return EndpointOutcome{EndpointOutcome::Kind::Manifest,
                         Fetched{std::move(document->value), std::move(*manifest)}, std::nullopt};
}

// For {"darwin-aarch64-app", "darwin-aarch64"} this gives ["darwin-aarch64-app",
// "darwin-aarch64"].
std::string quoted_list(const std::vector<std::string>& keys) {
  std::string text = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) text += (i ? ", \"" : "\"") + keys[i] + "\"";
  return text + "]";
}

}  // namespace

std::string_view installer_word(BundleType type) {
  switch (type) {
    case BundleType::Deb: return "deb";
    case BundleType::Rpm: return "rpm";
    case BundleType::AppImage: return "appimage";
    case BundleType::Msi: return "msi";
    case BundleType::Nsis: return "nsis";
    case BundleType::App: return "app";
  }
  // Reached only for a value outside the listed enumerators.
  return "app";
}

// "/Applications/X.app/Contents/MacOS/X" gives "/Applications/X.app"; "/usr/bin/tool" gives
// "/usr/bin"; a bare "tool" has no parent and gives nothing.
std::optional<std::filesystem::path> bundle_path_of(const std::filesystem::path& executable) {
  if (!executable.has_parent_path()) return std::nullopt;
  auto folder = executable.parent_path();
  if (folder.empty()) return std::nullopt;
  // A substring test on the whole folder, so any folder path containing "Contents/MacOS" climbs
  // two levels from the executable's own folder.
  if (folder.string().find("Contents/MacOS") != std::string::npos) {
    for (int up = 0; up < 2; ++up) {
      // Stops at the root, where a path is its own parent, instead of climbing past it.
      if (!folder.has_parent_path() || folder.parent_path() == folder) return std::nullopt;
      folder = folder.parent_path();
    }
  }
  return folder;
}

// Endpoints are checked before the executable is looked up, so no file-system query happens
// without endpoints. A lookup failure becomes a file-system error with io_error and the lookup's
// message.
UpdateResult<UpdateService> UpdateService::make(const UpdaterSettings& settings,
                                                 const config::ProductInfo& product) {
  if (settings.endpoints.empty())
    return update_failure(UpdateErrorKind::NoEndpoints, "Updater does not have any endpoints set.");
  auto executable = current_executable();
  if (!executable)
    return std::unexpected(UpdateError::file_system(std::make_error_code(std::errc::io_error),
                                                    executable.error().message));
  return make(settings, product, *executable, platform::process_arguments());
}

UpdateResult<UpdateService> UpdateService::make(const UpdaterSettings& settings,
                                                 const config::ProductInfo& product,
                                                 const std::filesystem::path& executable,
                                                 std::vector<std::string> arguments) {
  // Checked again because this overload can be called directly.
  if (settings.endpoints.empty())
    return update_failure(UpdateErrorKind::NoEndpoints, "Updater does not have any endpoints set.");
  auto bundle = bundle_path_of(executable);
  if (!bundle)
    return update_failure(UpdateErrorKind::BundlePathNotFound,
                          "Failed to determine updater package extract path.");
  // Only the TLS flags of `request` come from the settings. os, arch, bundle_type, target,
  // version_comparator and the headers, timeout and proxy keep their defaults until the caller
  // sets them.
  UpdateService service;
  service.endpoints = settings.endpoints;
  service.pubkey = settings.pubkey;
  service.current_version = product.version;
  service.app_name = product.name;
  service.request.accept_invalid_certs = settings.dangerous_accept_invalid_certs;
  service.request.accept_invalid_hostnames = settings.dangerous_accept_invalid_hostnames;
  service.bundle_path = std::move(*bundle);
  service.process_arguments = std::move(arguments);
  return service;
}

UpdateResult<std::optional<UpdateOffer>> UpdateService::check() const {
  // A copy, so adding Accept leaves the service's own headers unchanged; an Accept the caller set
  // is kept.
  platform::Headers headers = request.headers;
  if (headers.find("Accept") == nullptr) headers.set("Accept", "application/json");
  const EndpointValues values{current_version.to_string(), target.value_or(os), arch,
                              std::string(installer_word(bundle_type))};

  std::optional<UpdateError> last_error;
  std::optional<Fetched> fetched;
  for (const auto& endpoint : endpoints) {
    auto address = endpoint_address(endpoint, values);
    // A bad address ends the whole check instead of skipping to the next endpoint.
    if (!address) return update_failure(UpdateErrorKind::InvalidAddress, address.error().message);
    log::debug(LogSource, "checking for updates " + address->href());

    auto outcome = ask_endpoint(address->href(), headers, request);
    if (!outcome) return std::unexpected(outcome.error());
    using Kind = EndpointOutcome::Kind;
    switch (outcome->kind) {
      case Kind::NoUpdate: return std::optional<UpdateOffer>{};
      case Kind::SendFailed:
      case Kind::BadManifest: last_error = std::move(outcome->error); continue;
      // Leaves last_error as it was, so an earlier endpoint's error still wins.
      case Kind::BadStatus: continue;
      case Kind::Manifest: break;
    }
    // A manifest clears errors from earlier endpoints, so the check succeeds.
    last_error.reset();
    fetched = std::move(outcome->fetched);
    break;
  }
  if (last_error) return std::unexpected(std::move(*last_error));
  if (!fetched)
    return update_failure(UpdateErrorKind::ReleaseNotFound,
                          "Could not fetch a valid release JSON from the remote");
  const ReleaseManifest& manifest = fetched->manifest;

  // Without a comparator, only a strictly greater manifest version counts as newer.
  const bool newer = version_comparator ? version_comparator(current_version, manifest)
                                        : manifest.version > current_version;

  // The platform entry is chosen whatever the version says: a manifest
  // without one for this platform is an error even when nothing is newer.
  const PlatformEntry* entry = nullptr;
  PlatformEntry flat;
  // A manifest without `platforms` supplies url and signature at top level, and each missing one
  // becomes an empty string.
  if (!manifest.platforms) {
    flat = {manifest.url.value_or(""), manifest.signature.value_or("")};
    entry = &flat;
  }
  // A target override must be a key of `platforms`; with a flat manifest the flat entry is used.
  if (target) {
    if (manifest.platforms) {
      auto it = manifest.platforms->find(*target);
      if (it == manifest.platforms->end())
        return update_failure(UpdateErrorKind::TargetNotFound,
                              "the platform `" + *target +
                                  "` was not found in the response `platforms` object");
      entry = &it->second;
    }
  } else {
    // Tried in order; with the defaults these are "darwin-aarch64-app" and then "darwin-aarch64".
    const std::vector<std::string> candidates{
        os + "-" + arch + "-" + std::string(installer_word(bundle_type)), os + "-" + arch};
    for (const auto& key : candidates) {
      log::debug(LogSource, "Searching for updater target '" + key + "' in release data");
      // A flat manifest keeps the flat entry, so entry is already set and no error follows.
      if (!manifest.platforms) break;
      if (auto it = manifest.platforms->find(key); it != manifest.platforms->end()) {
        entry = &it->second;
        break;
      }
    }
    if (entry == nullptr)
      return update_failure(UpdateErrorKind::TargetsNotFound,
                            "None of the fallback platforms `" + quoted_list(candidates) +
                                "` were found in the response `platforms` object");
  }

  // The platform entry has already been confirmed above, so a manifest lacking one fails even when
  // it is not newer.
  if (!newer) return std::optional<UpdateOffer>{};
  UpdateOffer offer;
  offer.version = manifest.version.to_string();
  offer.current_version = current_version.to_string();
  offer.notes = manifest.notes;
  offer.date = manifest.pub_date;
  offer.target = target.value_or(os);
  offer.download_url = entry->url;
  offer.signature = entry->signature;
  // Moved, since fetched is local to this call.
  offer.raw_manifest = std::move(fetched->raw);
  offer.pubkey = pubkey;
  offer.request = request;
  offer.bundle_path = bundle_path;
  offer.app_name = app_name;
  offer.process_arguments = process_arguments;
  return std::optional<UpdateOffer>(std::move(offer));
}

}  // namespace lindevaart::update

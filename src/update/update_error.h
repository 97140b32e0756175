#pragma once
// The one error type of the update path: a kind the flow can act on and the
// exact message a log record carries.
#include <string>
#include <system_error>

#include "support/expected.h"

namespace lindevaart::update {

enum class UpdateErrorKind {
  NoEndpoints,         // "Updater does not have any endpoints set."
  ReleaseNotFound,     // "Could not fetch a valid release JSON from the remote"
  BundlePathNotFound,  // "Failed to determine updater package extract path."
  TargetNotFound,      // target override missing from `platforms`
  TargetsNotFound,     // none of the fallback targets in `platforms`
  InvalidManifest,     // the manifest (or the settings) do not have the expected shape
  InvalidAddress,      // an endpoint address that does not parse as a URL
  FileSystem,          // the operating system's error text
  Transfer,            // the HTTP client's message
  InsecureEndpoint,    // an endpoint without https (registration)
  DownloadRefused,     // the package address answered outside 200-299
  Base64,              // key or signature text that is not base64
  SignatureText,       // key or signature whose decoded bytes are not UTF-8
  Minisign,            // the minisign verifier's messages
};

struct UpdateError {
  UpdateErrorKind kind;
  std::string message;
  // File-system errors: the operating system's error (a privileged move that
  // failed is reported as permission denied).
  std::error_code os_error = {};

  [[nodiscard]] static UpdateError file_system(int error_number);
  [[nodiscard]] static UpdateError file_system(std::error_code code, std::string message);
};

template <typename T>
using UpdateResult = std::expected<T, UpdateError>;

[[nodiscard]] inline std::unexpected<UpdateError> update_failure(UpdateErrorKind kind,
                                                                 std::string message) {
  return std::unexpected(UpdateError{kind, std::move(message)});
}

}  // namespace lindevaart::update

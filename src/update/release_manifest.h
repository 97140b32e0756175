#pragma once
// The release manifest the update server answers with, and its reader.
//
//   {"version": "v1.4.0", "notes": "...", "pub_date": "2024-05-01T12:00:00Z",
//    "platforms": {"darwin-aarch64-app": {"url": "https://...", "signature": "..."}}}
//
// or, in the flat form, "url" and "signature" at the top level for every
// platform. `name` is another name for `version`; unknown keys are ignored;
// a key given twice is an error.
#include <map>
#include <optional>
#include <string>

#include "support/expected.h"
#include "update/json_document.h"
#include "update/rfc3339.h"
#include "web/semver.h"

namespace lindevaart::update {

struct PlatformEntry {
  std::string url;  // a URL (checked while reading)
  std::string signature;
};

struct ReleaseManifest {
  web::Version version;
  std::optional<std::string> notes;
  std::optional<Rfc3339Time> pub_date;
  // Present: the platform form, and `url` / `signature` below are not used.
  std::optional<std::map<std::string, PlatformEntry>> platforms;
  std::optional<std::string> url;
  std::optional<std::string> signature;

  // Reads the manifest from a parsed document; the message says what is
  // wrong ("missing field `version`", "duplicate field `version`",
  // "the `url` field was not set on the updater response", ...).
  [[nodiscard]] static std::expected<ReleaseManifest, std::string> read(const JsonDocument& document);

  // A one-line description for the records.
  [[nodiscard]] std::string describe() const;
};

}  // namespace lindevaart::update

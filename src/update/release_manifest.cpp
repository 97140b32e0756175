/*
 * Reads a parsed JsonDocument into a ReleaseManifest, checking the type of each field it reads and
 * returning the first problem as a message. The document's duplicate record supplies what the
 * parsed value lost, so a repeated key fails instead of quietly keeping the last value. A manifest
 * takes one of two forms: a platforms map in which each entry has its own url and signature, or a
 * top-level url and signature. describe renders a finished manifest on one line.
 */
#include "update/release_manifest.h"

#include <string_view>
#include <vector>

#include "web/url.h"

namespace lindevaart::update {
namespace {

using Json = nlohmann::json;
using Path = std::vector<std::string>;

std::unexpected<std::string> failure(std::string message) {
  return std::unexpected(std::move(message));
}

std::string_view type_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "a value";
  }
}

std::string invalid_type(std::string_view field, const Json& value, std::string_view expected) {
  // For example, a number given for version reads "invalid type for `version`: an integer,
  // expected a string".
  return "invalid type for `" + std::string(field) + "`: " + std::string(type_name(value)) +
         ", expected " + std::string(expected);
}

// The string member `field`, nothing when absent. Null counts as absent, as
// for every optional field.
std::expected<std::optional<std::string>, std::string> optional_string(const Json& object,
                                                                       std::string_view field) {
  auto it = object.find(field);
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return failure(invalid_type(field, *it, "a string"));
  return std::optional<std::string>(it->get<std::string>());
}

std::expected<std::optional<std::string>, std::string> optional_url(const Json& object,
                                                                    std::string_view field) {
  auto text = optional_string(object, field);
  // Errors and absence pass through unchanged; only a present string is parsed.
  if (!text || !*text) return text;
  auto url = web::Url::parse(**text);
  if (!url) return failure("invalid value for `" + std::string(field) + "`: " + url.error().message);
  // The stored text is the parsed URL's href, not the string as given.
  return std::optional<std::string>(url->href());
}

// Keys of a record that may not be given twice, under their own name.
std::optional<std::string> duplicated_field(const JsonDocument& document, const Path& path,
                                            std::initializer_list<std::string_view> fields) {
  for (const auto field : fields)
    if (document.has_duplicate(path, field)) return std::string(field);
  return std::nullopt;
}

std::expected<PlatformEntry, std::string> read_entry(const JsonDocument& document,
                                                     const std::string& key, const Json& value) {
  if (!value.is_object())
    return failure(invalid_type("platforms." + key, value, "a platform entry object"));
  // The path names the entry's own object, "platforms" and then the entry's key, which is the path
  // the parser records for keys inside that entry.
  if (auto twice = duplicated_field(document, {"platforms", key}, {"url", "signature"}))
    return failure("duplicate field `" + *twice + "`");
  PlatformEntry entry;
  auto url = optional_url(value, "url");
  if (!url) return std::unexpected(url.error());
  // Absent and null both count as missing, since optional_url maps null to nothing.
  if (!*url) return failure("missing field `url`");
  auto signature = optional_string(value, "signature");
  if (!signature) return std::unexpected(signature.error());
  if (!*signature) return failure("missing field `signature`");
  entry.url = std::move(**url);
  entry.signature = std::move(**signature);
  return entry;
}

}  // namespace

std::expected<ReleaseManifest, std::string> ReleaseManifest::read(const JsonDocument& document) {
  const Json& root = document.value;
  // A root that is not an object, such as an array, fails before any field is read.
  if (!root.is_object()) return failure(invalid_type("release manifest", root, "an object"));
  if (auto twice = duplicated_field(document, {},
                                    {"version", "name", "notes", "pub_date", "platforms", "url",
                                     "signature"})) {
    // A repeated name is reported under version, the field it stands for.
    return failure("duplicate field `" + (*twice == "name" ? std::string("version") : *twice) + "`");
  }
  // `name` is the same field as `version`: both at once is one field twice.
  const bool has_version = root.contains("version"), has_name = root.contains("name");
  if (has_version && has_name) return failure("duplicate field `version`");

  ReleaseManifest manifest;
  // Only one of the two can be present here, since having both already failed above.
  const Json* version = has_version ? &root["version"] : has_name ? &root["name"] : nullptr;
  if (version == nullptr) return failure("missing field `version`");
  if (!version->is_string()) return failure(invalid_type("version", *version, "a string"));
  auto parsed = web::Version::parse(web::strip_leading_v(version->get_ref<const std::string&>()));
  if (!parsed) return failure("invalid value for `version`: " + parsed.error());
  manifest.version = std::move(*parsed);

  auto notes = optional_string(root, "notes");
  if (!notes) return std::unexpected(notes.error());
  manifest.notes = std::move(*notes);

  auto date = optional_string(root, "pub_date");
  if (!date) return std::unexpected(date.error());
  if (*date) {
    auto time = Rfc3339Time::parse(**date);
    // pub_date may be left out, but a pub_date that is given must parse as an RFC 3339 time.
    if (!time) return failure("invalid value for `pub_date`: " + time.error());
    manifest.pub_date = *time;
  }

  // Top-level url and signature are read (and type-checked) in both forms.
  auto url = optional_url(root, "url");
  if (!url) return std::unexpected(url.error());
  auto signature = optional_string(root, "signature");
  if (!signature) return std::unexpected(signature.error());

  // A null platforms counts as absent and leads to the top-level form.
  if (auto platforms = root.find("platforms"); platforms != root.end() && !platforms->is_null()) {
    if (!platforms->is_object())
      return failure(invalid_type("platforms", *platforms, "a map of platform entries"));
    // Every platform key is checked for duplicates before any entry is read, so a repeated
    // platform is reported ahead of an invalid entry.
    for (const auto& [key, value] : platforms->items())
      if (document.has_duplicate({"platforms"}, key)) return failure("duplicate key `" + key + "` in `platforms`");
    std::map<std::string, PlatformEntry> entries;
    for (const auto& [key, value] : platforms->items()) {
      auto entry = read_entry(document, key, value);
      if (!entry) return std::unexpected(entry.error());
      // emplace never meets a key it already holds here, since the keys of a parsed object are
      // distinct.
      entries.emplace(key, std::move(*entry));
    }
    manifest.platforms = std::move(entries);
  } else {
    // Without platforms, the top-level url and signature are required; with platforms, they are
    // kept when present but not required.
    if (!*url) return failure("the `url` field was not set on the updater response");
    if (!*signature) return failure("the `signature` field was not set on the updater response");
  }
  manifest.url = std::move(*url);
  manifest.signature = std::move(*signature);
  return manifest;
}

std::string ReleaseManifest::describe() const {
  std::string text = "ReleaseManifest { version: " + version.to_string();
  // Notes are written as a JSON string, with quotes and escapes; invalid UTF-8 becomes replacement
  // characters instead of throwing.
  if (notes) text += ", notes: " + Json(*notes).dump(-1, ' ', false, Json::error_handler_t::replace);
  if (pub_date) text += ", pub_date: " + pub_date->to_string();
  if (platforms) {
    text += ", platforms: [";
    bool first = true;
    for (const auto& [key, entry] : *platforms) {
      // Only each platform's url is shown, in the map's key order.
      text += (first ? "" : ", ") + key + " -> " + entry.url;
      first = false;
    }
    text += "]";
  } else {
    text += ", url: " + url.value_or("") ;
  }
  return text + " }";
}

}  // namespace lindevaart::update

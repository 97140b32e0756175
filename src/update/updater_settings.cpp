/*
 * Reads the "updater" settings object into UpdaterSettings and checks the endpoints' transport.
 * member finds a key under its camel or hyphenated spelling and refuses both at once; flag reads a
 * boolean through it. read takes endpoints, pubkey, the three flags and windows in that order and
 * stops at the first error.
 */
#include "update/updater_settings.h"

#include <string_view>

namespace lindevaart::update {
namespace {

using Json = nlohmann::json;

// The member under either name; both at once is the same key twice.
Result<const Json*> member(const Json& object, std::string_view camel, std::string_view hyphenated) {
  auto a = object.find(camel);
  // An empty hyphenated name means the key has one spelling only, so only the camel form is looked
  // up.
  auto b = hyphenated.empty() ? object.end() : object.find(hyphenated);
  // The duplicate error names the camel spelling even when both spellings are hyphenated variants
  // of one key.
  if (a != object.end() && b != object.end())
    return fail("duplicate field `" + std::string(camel) + "`");
  if (a != object.end()) return &*a;
  if (b != object.end()) return &*b;
  return nullptr;
}

Result<bool> flag(const Json& object, std::string_view camel, std::string_view hyphenated) {
  auto value = member(object, camel, hyphenated);
  if (!value) return std::unexpected(value.error());
  // Absent or null means false.
  if (*value == nullptr || (*value)->is_null()) return false;
  if (!(*value)->is_boolean())
    return fail("invalid type for `" + std::string(camel) + "`: expected a boolean");
  return (*value)->get<bool>();
}

}  // namespace

Result<UpdaterSettings> UpdaterSettings::read(const Json* settings) {
  if (settings == nullptr || !settings->is_object())
    return fail("invalid type for the updater settings: expected an object");
  UpdaterSettings read;

  auto endpoints = member(*settings, "endpoints", "");
  if (!endpoints) return std::unexpected(endpoints.error());
  // Absent or null endpoints give an empty list without error.
  if (*endpoints != nullptr && !(*endpoints)->is_null()) {
    if (!(*endpoints)->is_array())
      return fail("invalid type for `endpoints`: expected an array of URLs");
    // Each entry must be a string that parses as a URL; the first bad entry fails the whole read.
    for (const auto& endpoint : **endpoints) {
      if (!endpoint.is_string()) return fail("invalid type for `endpoints`: expected an array of URLs");
      auto url = web::Url::parse(endpoint.get_ref<const std::string&>());
      if (!url) return fail("invalid value for `endpoints`: " + url.error().message);
      read.endpoints.push_back(std::move(*url));
    }
  }

  auto pubkey = member(*settings, "pubkey", "");
  if (!pubkey) return std::unexpected(pubkey.error());
  // Required; null is present but not a string, so it fails on type.
  if (*pubkey == nullptr) return fail("missing field `pubkey`");
  if (!(*pubkey)->is_string()) return fail("invalid type for `pubkey`: expected a string");
  read.pubkey = (*pubkey)->get<std::string>();

  // Each tuple pairs both spellings with the field they fill.
  for (auto [camel, hyphenated, target] :
       {std::tuple{"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol",
                   &read.dangerous_insecure_transport_protocol},
        std::tuple{"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs",
                   &read.dangerous_accept_invalid_certs},
        std::tuple{"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames",
                   &read.dangerous_accept_invalid_hostnames}}) {
    auto value = flag(*settings, camel, hyphenated);
    if (!value) return std::unexpected(value.error());
    *target = *value;
  }

  auto windows = member(*settings, "windows", "");
  if (!windows) return std::unexpected(windows.error());
  // Only the shape is checked; the object's contents are not read.
  if (*windows != nullptr && !(*windows)->is_null() && !(*windows)->is_object())
    return fail("invalid type for `windows`: expected an object");
  return read;
}

Result<void> UpdaterSettings::check_transport() const {
  // Allowing insecure transport skips the scheme test entirely. Otherwise the first non-https
  // endpoint fails, and an empty list passes.
  if (dangerous_insecure_transport_protocol) return {};
  for (const auto& endpoint : endpoints)
    if (endpoint.scheme() != "https") return fail(std::string(InsecureEndpointMessage));
  return {};
}

}  // namespace lindevaart::update

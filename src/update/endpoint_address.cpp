/*
 * Builds a manifest endpoint's address by substituting the version, target, arch and bundle type
 * into its placeholders and parsing the resulting text again. Only the version is percent-encoded
 * first; the other three values go in exactly as given.
 */
#include "update/endpoint_address.h"

#include <utility>

namespace lindevaart::update {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes just after the inserted text, so a value that itself contains the
  // placeholder is not expanded a second time.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::string encode_version(std::string_view version) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : version) {
    const auto byte = static_cast<unsigned char>(c);
    // Example: "1.2.3+build" becomes "1.2.3%2Bbuild", because '+' is byte 0x2B, which gives Hex[2]
    // and Hex[11].
    if (byte <= 0x1F || byte >= 0x7F || c == '+') {
      encoded += '%';
      encoded += Hex[byte >> 4];
      encoded += Hex[byte & 0x0F];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

std::expected<web::Url, web::UrlError> endpoint_address(const web::Url& endpoint,
                                                        const EndpointValues& values) {
  const std::string version = encode_version(values.current_version);
  const std::pair<std::string_view, const std::string*> placeholders[] = {
      {"current_version", &version},
      {"target", &values.target},
      {"arch", &values.arch},
      {"bundle_type", &values.bundle_type}};
  std::string text = endpoint.href();
  // The serialiser percent-encodes braces in the path but not in the query,
  // so both spellings occur.
  for (const auto& [name, value] : placeholders)
    replace_all(text, "%7B%7B" + std::string(name) + "%7D%7D", *value);
  for (const auto& [name, value] : placeholders)
    replace_all(text, "{{" + std::string(name) + "}}", *value);
  return web::Url::parse(text);
}

}  // namespace lindevaart::update

// Manifest bodies: the JSON reader with its duplicate watch, then the
// manifest reader, the RFC 3339 reader and the semantic-version reader
// behind it. Nothing may crash, leak or throw.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/json_document.h"
#include "update/release_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = lindevaart::update::parse_json_document(text);
  if (!document) return 0;
  auto manifest = lindevaart::update::ReleaseManifest::read(*document);
  if (manifest) (void)manifest->describe();
  (void)document->value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return 0;
}

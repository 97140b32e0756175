#pragma once
// The embedded content: an immutable table from asset key ("/index.html")
// to a brotli stream, decompressed anew on every lookup.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "config/embedded_assets.h"

namespace lindevaart::config {

using Bytes = std::vector<std::uint8_t>;

class AssetMap {
 public:
  // `assets` must be sorted by key and outlive the map (static storage).
  explicit AssetMap(std::span<const EmbeddedAsset> assets) : m_assets(assets) {}

  // The decompressed bytes of `key`; nothing when the key is absent or its
  // stream does not decompress.
  [[nodiscard]] std::optional<Bytes> get(std::string_view key) const;
  // The stored stream of `key`, or nothing.
  [[nodiscard]] std::optional<std::span<const std::uint8_t>> stored(std::string_view key) const;
  [[nodiscard]] std::size_t size() const { return m_assets.size(); }

 private:
  std::span<const EmbeddedAsset> m_assets;
};

// The map of the assets compiled into the program.
[[nodiscard]] std::shared_ptr<const AssetMap> make_asset_map();

// Decompresses a whole brotli stream (RFC 7932), feeding it through fixed
// 4096-byte input and output buffers. Nothing for a damaged or truncated
// stream.
[[nodiscard]] std::optional<Bytes> brotli_decompress(std::span<const std::uint8_t> stream);

}  // namespace lindevaart::config

#pragma once
// The assets compiled into the program: each key with its brotli stream
// (RFC 7932), made from src/config/page at build time. Keys are sorted.
#include <cstdint>
#include <span>
#include <string_view>

namespace lindevaart::config {

struct EmbeddedAsset {
  std::string_view key;                  // "/index.html"
  std::span<const std::uint8_t> brotli;  // the stored stream
};

// Defined by the generated embedded_assets.cpp.
[[nodiscard]] std::span<const EmbeddedAsset> embedded_assets();

}  // namespace lindevaart::config

/*
 * Looks up an embedded asset's stored brotli stream by binary search over the sorted table, and
 * decompresses it again on every get, so each caller receives its own byte vector.
 * brotli_decompress drives the brotli streaming decoder through two fixed 4096-byte staging
 * buffers. It refills input only once the decoder has taken all of it, and appends each round's
 * output to the result until the decoder reports success, an error or a truncated stream.
 */
#include "config/asset_map.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace lindevaart::config {
namespace {

constexpr std::size_t BufferSize = 4096;

// Lets unique_ptr destroy the decoder state on every return path, including the early failures.
struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::span<const std::uint8_t>> AssetMap::stored(std::string_view key) const {
  // Keys are sorted, so a binary search finds the one exact match (with the
  // single page this is one comparison).
  const auto it = std::lower_bound(m_assets.begin(), m_assets.end(), key,
                                   [](const EmbeddedAsset& a, std::string_view k) { return a.key < k; });
  // lower_bound lands on the first key not less than `key`, so a different key there means absent:
  // looking up "/a.css" with only "/index.html" stored lands on "/index.html" and yields nothing.
  if (it == m_assets.end() || it->key != key) return std::nullopt;
  return it->brotli;
}

std::optional<Bytes> AssetMap::get(std::string_view key) const {
  const auto stream = stored(key);
  if (!stream) return std::nullopt;
  // A present key whose stream fails to decompress also yields nothing, so callers cannot tell
  // that from an absent key.
  return brotli_decompress(*stream);
}

std::shared_ptr<const AssetMap> make_asset_map() {
  return std::make_shared<const AssetMap>(embedded_assets());
}

std::optional<Bytes> brotli_decompress(std::span<const std::uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::array<std::uint8_t, BufferSize> input{};
  std::array<std::uint8_t, BufferSize> output{};
  Bytes result;
  // The compressed size is only a starting guess; the result grows past it as output arrives.
  result.reserve(stream.size());

  std::size_t offset = 0;     // how much of `stream` went into `input`
  std::size_t available_in = 0;
  const std::uint8_t* next_in = input.data();
  for (;;) {
    // Input is refilled only when the decoder has consumed every buffered byte; a 10000-byte
    // stream is fed as 4096, 4096 and 1808 bytes.
    if (available_in == 0 && offset < stream.size()) {
      const std::size_t chunk = std::min(BufferSize, stream.size() - offset);
      std::memcpy(input.data(), stream.data() + offset, chunk);
      offset += chunk;
      next_in = input.data();
      available_in = chunk;
    }
    std::size_t available_out = output.size();
    std::uint8_t* next_out = output.data();
    // The decoder advances both pointers; the bytes from output.data() up to next_out are new
    // output.
    const BrotliDecoderResult status = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    result.insert(result.end(), output.data(), next_out);
    switch (status) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream make it damaged.
        if (available_in != 0 || offset != stream.size()) return std::nullopt;
        return result;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (offset == stream.size()) return std::nullopt;  // truncated
        break;
      // The output buffer filled up; the next round reuses it, and no refill happens while input
      // remains.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace lindevaart::config

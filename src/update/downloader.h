#pragma once
// Downloads an offer's package into memory and verifies its signature. The
// package never touches the disk here: a failed verification discards it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "update/package_bytes.h"
#include "update/update_error.h"
#include "update/update_service.h"

namespace lindevaart::update {

// Called for every chunk: its size and the declared size of the whole.
using ChunkCallback = std::function<void(std::size_t chunk, std::optional<std::uint64_t> total)>;
using FinishCallback = std::function<void()>;

// The verified package, or: a transfer error, the download-refused error
// ("`Download request failed with status: 404 Not Found`"), or the
// verifier's error. Blocking: runs on the update task's thread.
[[nodiscard]] UpdateResult<PackageBytes> download_and_verify(const UpdateOffer& offer,
                                                             const ChunkCallback& on_chunk,
                                                             const FinishCallback& on_finish);

// Content-Length as an unsigned decimal number (one leading "+" allowed);
// nothing unless the text is plain visible ASCII that parses.
[[nodiscard]] std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace lindevaart::update

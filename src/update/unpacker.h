#pragma once
// Unpacks a package (a gzip-compressed tar archive held in memory) into a
// folder, streaming: the archive is read in place, never copied or written
// to disk as a whole.
//
// Every entry's first path component (the archive's top folder) is dropped,
// so the contents land directly in the destination whatever the top folder
// is called. Regular files, folders, symbolic links and hard links are
// unpacked; modes keep their permission bits only; modification times come
// from the archive; ownership and extended attributes are not restored.
// Other entry kinds (devices, pipes) are skipped.
//
// Nothing is written outside the destination: an entry whose path is
// absolute, holds "..", or leads through a symbolic link, and a hard link
// whose target lies outside, fail the unpack with a file-system error.
#include <cstdint>
#include <filesystem>
#include <span>

#include "update/update_error.h"

namespace lindevaart::update {

// `destination` must exist. Fails with a file-system error (an entry that
// cannot be read or unpacked); the caller removes what was written.
[[nodiscard]] UpdateResult<void> unpack_package(std::span<const std::uint8_t> package,
                                                const std::filesystem::path& destination);

}  // namespace lindevaart::update

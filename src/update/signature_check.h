#pragma once
// Verifies a package against the texts the update path carries: the
// signature from the manifest and the public key from the settings, both the
// base64 of a whole minisign file.
#include <cstdint>
#include <span>
#include <string_view>

#include "update/update_error.h"

namespace lindevaart::update {

// The key is decoded first, so a broken key fails every verification before
// the signature is looked at.
[[nodiscard]] UpdateResult<void> verify_package(std::span<const std::uint8_t> package,
                                                std::string_view signature_text,
                                                std::string_view pubkey_text);

}  // namespace lindevaart::update

#pragma once
// Strict base64 (RFC 4648 §4: standard alphabet, padding required, canonical
// trailing bits). Key and signature texts arrive in this form; anything else
// is rejected rather than guessed at.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/expected.h"

namespace lindevaart::update {

// The decoded bytes, or the decoder's message ("Invalid symbol 33, offset 4.").
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> base64_decode(
    std::string_view text);

// Whether `bytes` are well-formed UTF-8 (RFC 3629: no overlongs, no
// surrogates, nothing above U+10FFFF).
[[nodiscard]] bool is_utf8(std::string_view bytes);

}  // namespace lindevaart::update

#pragma once
// Z85 (ZeroMQ RFC 32, https://rfc.zeromq.org/spec/32/): printable encoding of
// binary data, 4 bytes to 5 characters.
#include <cstdint>
#include <span>
#include <string>

#include "support/error.h"

namespace lindevaart::web {

// Fails when the length is not a multiple of 4: RFC 32 defines no padding.
[[nodiscard]] Result<std::string> z85_encode(std::span<const std::uint8_t> bytes);

}  // namespace lindevaart::web

#pragma once
// The default window icon: 32 x 32 pixels, 8-bit RGBA, stored as raw pixels.
#include <array>
#include <cstdint>

#include "platform/platform.h"

namespace lindevaart::config {

inline constexpr int DefaultIconSize = 32;
using IconPixels = std::array<std::uint8_t, DefaultIconSize * DefaultIconSize * 4>;

// The pixels, in static storage.
[[nodiscard]] const IconPixels& default_icon_pixels();
[[nodiscard]] platform::Icon default_icon();

}  // namespace lindevaart::config

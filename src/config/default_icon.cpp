#include "config/default_icon.h"

namespace lindevaart::config {
namespace {

// A rounded dark-blue tile with a white "L": the application's mark.
constexpr IconPixels draw() {
  IconPixels pixels{};
  constexpr int n = DefaultIconSize;
  constexpr int radius = 6;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // Distance into a corner's rounding, if the pixel lies in a corner box.
      const int cx = x < radius ? radius - x : (x >= n - radius ? x - (n - radius - 1) : 0);
      const int cy = y < radius ? radius - y : (y >= n - radius ? y - (n - radius - 1) : 0);
      const bool inside = cx * cx + cy * cy <= radius * radius;
      const bool letter = (x >= 10 && x < 14 && y >= 7 && y < 25) ||   // stem
                          (x >= 10 && x < 23 && y >= 21 && y < 25);    // foot
      std::uint8_t* p = &pixels[(y * n + x) * 4];
      if (!inside) continue;  // transparent
      if (letter) {
        p[0] = p[1] = p[2] = 0xFF;
      } else {
        p[0] = 0x1B;
        p[1] = 0x3A;
        p[2] = 0x6B;
      }
      p[3] = 0xFF;
    }
  }
  return pixels;
}

constexpr IconPixels Pixels = draw();

}  // namespace

const IconPixels& default_icon_pixels() { return Pixels; }

platform::Icon default_icon() {
  return {DefaultIconSize, DefaultIconSize, Pixels.data()};
}

}  // namespace lindevaart::config

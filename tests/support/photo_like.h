// A small photo-like image for tests of colour reduction and coding: smooth gradients, a
// slanted sharp edge and grain, none of it repeating along a line.
#pragma once

#include <algorithm>
#include <cstdint>

#include "builder/image.h"

namespace photo_test {

inline builder::RgbImage photo_like(int w, int h) {
  builder::RgbImage image(w, h);
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      const int grain = int(seed >> 16) % 25 - 12;
      const bool edge = x > w / 2 + (y - h / 2) / 3;
      const int v[3] = {edge ? 40 + x % 200 : 200 - x % 200, 30 + (2 * y) % 160 + (edge ? 60 : 0),
                        120 + (x ^ y) % 60};
      for (int c = 0; c < 3; ++c)
        image.rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)] =
            uint8_t(std::clamp(v[c] + grain, 0, 255));
    }
  return image;
}

}  // namespace photo_test

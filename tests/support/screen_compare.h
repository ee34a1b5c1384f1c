// A run's screen, as the emulated monitor shows it, against a picture as extract writes
// it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "builder/image.h"
#include "emupc/vga/render.h"

namespace screen_test {

// Pixels of the run's screen that differ from the extracted picture, and pixels lit.
struct Comparison {
  size_t wrong = 0, lit = 0;
};

// The screen may have more lines than the picture, where one mode number serves several
// sizes: those lines keep the cleared memory's colour number 0, shown in `below`.
inline Comparison compare(const emupc::RgbImage& shown, const builder::RgbImage& extracted,
                          emupc::Rgb8 below = {}) {
  Comparison c;
  for (unsigned y = 0; y < shown.height; ++y)
    for (unsigned x = 0; x < shown.width; ++x) {
      const emupc::Rgb8 got = shown.at(x, y);
      emupc::Rgb8 want = below;
      if (y < unsigned(extracted.height) && x < unsigned(extracted.width)) {
        const uint8_t* p = extracted.at(int(x), int(y));
        want = {p[0], p[1], p[2]};
      }
      if (!(got == want)) ++c.wrong;
      if (got.r || got.g || got.b) ++c.lit;
    }
  return c;
}

}  // namespace screen_test

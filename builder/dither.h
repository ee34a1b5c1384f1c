// Putting an image onto a palette: the nearest colour, error diffusion, and dithering
// for the viewing model (builder/viewing_model.h), which also fits the palette to the
// dithered picture.
#pragma once

#include <cstdint>
#include <vector>

#include "builder/image.h"
#include "builder/screen_view.h"

namespace builder {

// The threads a colour reduction runs on: more than a few gain nothing on a screen's
// worth of pixels, and every one that waits for work spins a while on its processor.
int worker_threads();

// For each pixel the number of its nearest palette colour (squared distance in RGB).
// At most 256 colours.
std::vector<uint8_t> nearest_colours(const RgbImage& image, const std::vector<Rgb8>& palette);

// Floyd-Steinberg error diffusion: each pixel takes the nearest colour to its value
// plus the error carried to it, and passes its own error on, 7/16 ahead, 3/16, 5/16 and
// 1/16 to the row below; the rows are scanned in alternate directions (serpentine), so
// that the error does not pile up in one direction. The values are those sent to the
// monitor, the ones the viewing model blurs.
std::vector<uint8_t> diffuse_errors(const RgbImage& image, const std::vector<Rgb8>& palette);

// What the palette may become when it is fitted to the dithered picture.
struct PaletteFreedom {
  enum class Kind {
    fixed,     // the colours stay as they are
    dac,       // any colour of the VGA's DAC: 6 bits per gun
    from_set,  // any colours of `set`, each at most once
  };
  Kind kind = Kind::fixed;
  std::vector<Rgb8> set;
};

// Lowers the error the viewing model sees between the image and its pixels on the
// palette, from the colour numbers given (a diffused start is best): pixel by pixel,
// the colour whose change lowers the blurred squared error most is taken, until a whole
// pass changes hardly anything; then, unless the palette is fixed, the palette is fitted
// to the picture so made (for the colour numbers held, the colours with the least
// blurred error, moved onto the colours allowed) and the pixels refined again, a few
// rounds over. The error is the squared difference of the two images blurred with the
// model's Gaussian, the image taken as black beyond its edges.
void dither_for_viewing(const RgbImage& image, std::vector<Rgb8>& palette,
                        std::vector<uint8_t>& index, const PaletteFreedom& freedom);

}  // namespace builder

// Colour reduction: an RGB image of any size to at most 256 colours of those an adapter
// can show, and a colour number per pixel. The planar modes (builder/quantise.h) and
// any other screen of the VGA's DAC use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "builder/image.h"
#include "builder/screen_view.h"

namespace builder {

// How the pixels are put onto the colours chosen.
enum class Dither {
  none,       // each pixel the nearest colour: for drawn pictures
  diffusion,  // Floyd-Steinberg error diffusion, serpentine
  viewing,    // diffusion refined pixel by pixel for the viewing model, and the colours
              // chosen for the dithered picture: for photos, the default
};

// The colours a picture may use: `slots` colours at once, any of the DAC's 262,144 (6
// bits a gun) when `set` is empty, else of `set`. A set no larger than `slots` is taken
// whole, in its own order.
struct ColourChoice {
  size_t slots = 16;
  std::vector<Rgb8> set;

  static ColourChoice any_of_dac(size_t slots) { return {slots, {}}; }
  static ColourChoice from_set(std::vector<Rgb8> set, size_t slots) {
    return {slots, std::move(set)};
  }
};

struct ReducedImage {
  std::vector<Rgb8> palette;   // at most `slots` colours, each one the adapter shows
  std::vector<uint8_t> index;  // per pixel, row by row: a number into palette
};

// Reduces the image. An image that holds only colours that may be used, and no more
// than `slots` of them, keeps them exactly whatever the dithering. Otherwise the palette
// comes from the quantisation library and is moved onto the colours allowed (for a set
// larger than `slots`, a subset chosen by swapping colours while that lowers the error;
// for the DAC, a few rounds of k-means before rounding to 6 bits); with Dither::viewing
// it is then fitted to the dithered picture (builder/dither.h). Throws
// std::invalid_argument for slots outside 1-256 or an empty image.
ReducedImage reduce_colours(const RgbImage& screen, const ColourChoice& choice, Dither dither);

}  // namespace builder

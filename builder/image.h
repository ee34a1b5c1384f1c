// Ordinary images on the host: 8-bit RGB pixels, read from and written to PNG, and
// brought to the size of a video mode's screen.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace builder {

// Red, green, blue bytes, row by row from the top.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  RgbImage() = default;
  RgbImage(int w, int h) : width(w), height(h), rgb(size_t(w) * size_t(h) * 3, 0) {}
  uint8_t* at(int x, int y) { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
  const uint8_t* at(int x, int y) const {
    return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
  }
};

// A file that is not a PNG image, or one that the reader refuses.
struct ImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The largest image read: more pixels than this is refused before it is decoded.
constexpr uint64_t max_image_pixels = uint64_t(1) << 26;

// Decodes a PNG image of any colour type and bit depth to 8-bit RGB; transparent parts
// are laid over black. Throws ImageError.
RgbImage read_png(std::span<const uint8_t> file);
// Codes the image as an 8-bit RGB PNG. Throws ImageError.
std::vector<uint8_t> write_png(const RgbImage& image);

// Resamples to the given size with a triangle filter that widens when shrinking, so
// that every source pixel counts; a size equal to the source's gives the source back.
RgbImage resample(const RgbImage& image, int width, int height);

// How an image is brought to the screen of a mode, whose pixels need not be square: the
// screen is shown 4:3 whatever its pixel count.
enum class Fit {
  automatic,  // an image of exactly the screen's size as it is; any other as `fit`
  fit,        // scaled to lie inside the screen, keeping its shape; black borders
  fill,       // scaled to cover the screen, keeping its shape; the centre is kept
  stretch,    // scaled to the screen's pixel size, whatever its shape
  crop,       // not scaled: the centre, one image pixel per screen pixel, black around
};

RgbImage fit_to_screen(const RgbImage& image, int screen_width, int screen_height, Fit fit);

}  // namespace builder

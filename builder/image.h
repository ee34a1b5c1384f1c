// Ordinary images on the host: 8-bit sRGB pixels, read from the files people have
// (JPEG, PNG, GIF, BMP, WebP, TIFF), written as PNG, and brought to the size of a video
// mode's screen.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "emupc/vga/colour_tables.h"

namespace builder {

using emupc::Rgb8;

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

// A file that is no image of a format read here, or one that its reader refuses.
struct ImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The formats an image is read from, as a message names them.
constexpr std::string_view image_formats_read = "JPEG, PNG, GIF, BMP, WebP or TIFF";

// The largest image read: more pixels than this is refused before it is decoded.
constexpr uint64_t max_image_pixels = uint64_t(1) << 26;

// A program without its image module (image_module.h), which reads and resamples
// images: it can do neither.
struct ImageModuleMissing : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A colour as people write it: #rrggbb, rrggbb, #rgb, rgb (hexadecimal digits in any
// case) or one of the names black, white, grey (gray), red, green, blue, yellow, cyan,
// magenta. Nothing for anything else.
std::optional<Rgb8> parse_colour(std::string_view text);

// How an image is brought to the screen of a mode, whose pixels need not be square: the
// screen is shown 4:3 whatever its pixel count.
enum class Fit {
  automatic,  // an image of exactly the screen's size as it is; any other as `fit`
  fit,        // scaled to lie inside the screen, keeping its shape; borders around
  fill,       // scaled to cover the screen, keeping its shape; the centre is kept
  stretch,    // scaled to the screen's pixel size, whatever its shape
  crop,       // not scaled: the centre, one image pixel per screen pixel, borders around
};

// What an image file gives a screen: the screen's pixels, and the image's own size
// (upright, as it is shown).
struct ScreenImage {
  RgbImage screen;
  int image_width = 0;
  int image_height = 0;
};

// The readers and resamplers below load the image module at their first call; without it
// they throw ImageModuleMissing.

// Decodes a JPEG, PNG, GIF (its first frame), BMP, WebP or TIFF image upright (by its
// EXIF orientation), in sRGB (by its embedded ICC profile, when it has one), with its
// transparent parts laid over `background` in sRGB values, as image viewers show them.
// An image of more than `most_pixels` is refused before it is decoded. Throws
// ImageError.
RgbImage read_image(std::span<const uint8_t> file, Rgb8 background = {},
                    uint64_t most_pixels = max_image_pixels);

// A PNG image as read_image reads it over black; a file of any other format is refused.
// For PNG files this system writes itself. Throws ImageError.
RgbImage read_png(std::span<const uint8_t> file);

// The same image brought to a screen of `width` x `height` pixels, as `fit_to_screen`
// does, with the borders in `background`. A large JPEG or WebP image is decoded at a
// fraction of its size where that leaves at least twice the screen's detail, so that
// the memory taken follows the screen rather than the image. Throws ImageError.
ScreenImage read_image_to_screen(std::span<const uint8_t> file, int width, int height, Fit fit,
                                 Rgb8 background = {}, uint64_t most_pixels = max_image_pixels);

// Codes the image as an 8-bit RGB PNG. Throws ImageError, as code_png below.
std::vector<uint8_t> write_png(const RgbImage& image);

// `pixels` of `width` x `height` coded as a PNG file in libpng's simplified `format`
// (PNG_FORMAT_*), with a colour map of `colour_map_entries` for a colour-mapped format.
// Throws ImageError.
std::vector<uint8_t> code_png(int width, int height, uint32_t format, const void* pixels,
                              const void* colour_map = nullptr, uint32_t colour_map_entries = 0);

// Resamples to the given size with a Lanczos filter (three lobes), which widens when
// shrinking, so that every source pixel counts; a size equal to the source's gives the
// source back.
RgbImage resample(const RgbImage& image, int width, int height);

// The image on the screen as `fit` says, resampled as `resample` does, with the borders
// in `background`.
RgbImage fit_to_screen(const RgbImage& image, int screen_width, int screen_height, Fit fit,
                       Rgb8 background = {});

}  // namespace builder

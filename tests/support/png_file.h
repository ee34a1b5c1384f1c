// A PNG file as the PNG library reads it back: its header's colour type and bit depth,
// the entries of its palette and its pixels in 8-bit RGB.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace png_test {

struct PngFile {
  uint8_t colour_type = 0;  // 2 RGB, 3 palette
  uint8_t bit_depth = 0;
  unsigned palette_entries = 0;  // of a palette image
  unsigned width = 0, height = 0;
  std::vector<uint8_t> rgb;  // three bytes a pixel, row by row
};

constexpr uint8_t colour_type_rgb = PNG_COLOR_TYPE_RGB;
constexpr uint8_t colour_type_palette = PNG_COLOR_TYPE_PALETTE;

// Decodes `file`; a failure of the library fails the test, with its message.
inline PngFile decode_png(std::span<const uint8_t> file) {
  PngFile f;
  // The signature (8 bytes), the header chunk's length and type (8), width and height
  // (8), then its bit depth and colour type.
  if (file.size() < 26) {
    ADD_FAILURE() << "a PNG file of " << file.size() << " bytes";
    return f;
  }
  f.bit_depth = file[24];
  f.colour_type = file[25];
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) {
    ADD_FAILURE() << "libpng: " << png.message;
    return f;
  }
  f.width = png.width;
  f.height = png.height;
  if (png.format & PNG_FORMAT_FLAG_COLORMAP) f.palette_entries = png.colormap_entries;
  png.format = PNG_FORMAT_RGB;
  f.rgb.resize(size_t(png.width) * png.height * 3);
  if (!png_image_finish_read(&png, nullptr, f.rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << "libpng: " << png.message;
    png_image_free(&png);
  }
  return f;
}

}  // namespace png_test

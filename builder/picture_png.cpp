#include "builder/picture_png.h"

#include <png.h>

#include <array>
#include <optional>

namespace builder {

namespace {

constexpr size_t most_palette_colours = 256;

// A picture as colour numbers into a table of its colours.
struct Palette {
  std::vector<uint8_t> rgb;  // three bytes a colour, in the order of their first pixels
  std::vector<uint8_t> index;
};

// The picture's colours and each pixel's number among them; none when it has more than a
// palette holds. A small open-addressed table finds a colour met before, and runs of one
// colour (most of most pictures) skip even that.
std::optional<Palette> palette_of(const RgbImage& image) {
  constexpr size_t slots = 1024;  // a power of two, four times the colours kept
  constexpr uint32_t empty = 0xFFFFFFFF;
  std::array<uint32_t, slots> colour;  // 0xRRGGBB, or empty
  std::array<uint8_t, slots> number{};
  colour.fill(empty);
  Palette p;
  const size_t pixels = size_t(image.width) * size_t(image.height);
  p.index.resize(pixels);
  p.rgb.reserve(most_palette_colours * 3);
  uint32_t last = empty;
  uint8_t last_number = 0;
  const uint8_t* px = image.rgb.data();
  for (size_t i = 0; i < pixels; ++i, px += 3) {
    const uint32_t c = uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
    if (c != last) {
      size_t slot = (c * 0x9E3779B1u) >> 22;  // the top ten bits of a multiplicative hash
      while (colour[slot] != empty && colour[slot] != c) slot = (slot + 1) & (slots - 1);
      if (colour[slot] == empty) {
        const size_t count = p.rgb.size() / 3;
        if (count == most_palette_colours) return std::nullopt;
        colour[slot] = c;
        number[slot] = uint8_t(count);
        p.rgb.insert(p.rgb.end(), px, px + 3);
      }
      last = c;
      last_number = number[slot];
    }
    p.index[i] = last_number;
  }
  return p;
}

std::vector<uint8_t> write_palette_png(const RgbImage& image, const Palette& p) {
  // The library writes a colour-mapped image with as few bits a pixel as its entries
  // need (1 for two colours, 2 for four, 4 for sixteen, else 8).
  return code_png(image.width, image.height, PNG_FORMAT_RGB_COLORMAP, p.index.data(), p.rgb.data(),
                  png_uint_32(p.rgb.size() / 3));
}

}  // namespace

std::vector<uint8_t> write_picture_png(const RgbImage& image, PngColours colours) {
  if (colours == PngColours::fewest && image.width > 0 && image.height > 0)
    if (const std::optional<Palette> p = palette_of(image)) return write_palette_png(image, *p);
  return write_png(image);
}

}  // namespace builder

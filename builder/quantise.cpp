#include "builder/quantise.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "builder/mode_registers.h"

namespace builder {

namespace {

// A 6-bit DAC level for an 8-bit intensity the DAC shows.
uint8_t dac_level(uint8_t v) { return uint8_t((v * 63 + 127) / 255); }

}  // namespace

std::vector<Rgb8> selectable_colours(const PlanarMode& mode) {
  switch (mode.number) {
    case 0x0D:
    case 0x0E:
      return {emupc::kEga200Line.begin(), emupc::kEga200Line.end()};
    case 0x0F:
      // The order must match the numbers {0, 1, 4} in quantise(), and the three values are those
      // that mono_colour() in screen_view.cpp returns.
      return {{0, 0, 0}, {0xAA, 0xAA, 0xAA}, {0xFF, 0xFF, 0xFF}};
    case 0x10:
      return {emupc::kEga64.begin(), emupc::kEga64.end()};
    default:
      // An unknown mode number gets the same empty list as the VGA modes; mode_registers() is what
      // throws for it.
      return {};
  }
}

int colour_slots(const PlanarMode& mode) {
  return mode.layout == PlaneLayout::planes_0_and_2 ? 3 : mode.colours;
}

QuantisedPicture quantise(const PlanarMode& mode, const RgbImage& screen,
                          const QuantiseOptions& options) {
  if (screen.width != mode.width || screen.height != mode.height)
    throw std::invalid_argument("the image is " + std::to_string(screen.width) + "x" +
                                std::to_string(screen.height) + ", not the mode's " +
                                std::to_string(mode.width) + "x" + std::to_string(mode.height));
  const size_t pixels = size_t(screen.width) * size_t(screen.height);
  const ReducedImage reduced = reduce_colours(
      screen, ColourChoice::from_set(selectable_colours(mode), size_t(colour_slots(mode))),
      options.dither);
  QuantisedPicture q;
  q.palette = reduced.palette;
  const std::vector<uint8_t>& index = reduced.index;

  // Colour numbers and the tables that show them.
  PictureColours& c = q.colours;
  if (mode.layout != PlaneLayout::planes_0_and_2) c.registers = mode_registers(mode);
  c.register_setup = 1;
  std::vector<uint8_t> number(q.palette.size());
  switch (mode.number) {
    case 0x0D:
    case 0x0E: {
      // Colour number n = IRGB number n, through attribute values 00h-07h and 10h-17h;
      // every DAC entry holds the colour the 200-line monitor shows for its value.
      for (size_t n = 0; n < 16; ++n) {
        number[n] = uint8_t(n);
        c.attribute_palette[n] = uint8_t((n & 7) | (n & 8) << 1);
      }
      DacTable dac{};
      for (unsigned v = 0; v < 64; ++v) {
        const Rgb8 shown = emupc::ega200_colour(uint8_t(v));
        dac[3 * v] = dac_level(shown.r);
        dac[3 * v + 1] = dac_level(shown.g);
        dac[3 * v + 2] = dac_level(shown.b);
      }
      c.dac_table = dac;
      break;
    }
    case 0x0F:
      // Black, normal, bright as colour numbers 0, 1 and 4 (5 shows bright too).
      number = {0, 1, 4};
      c.attribute_palette = {0x00, 0x08, 0x00, 0x00, 0x18, 0x18, 0x00, 0x00,
                             0x00, 0x08, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00};
      break;
    case 0x10:
      for (size_t n = 0; n < q.palette.size(); ++n) {
        number[n] = uint8_t(n);
        for (uint8_t v = 0; v < 64; ++v)
          if (emupc::kEga64[v] == q.palette[n]) c.attribute_palette[n] = v;
      }
      c.dac_table = ega_colours_dac_table();
      break;
    default: {
      // VGA: the chosen colours in DAC entries 0 up, the attribute palette pointing at
      // them; in mode 11h the odd palette entries show colour 1, the even ones colour 0.
      DacTable dac =
          mode.number == format::video_mode::vga_320x200_256 ? DacTable{} : ega_colours_dac_table();
      for (size_t n = 0; n < q.palette.size(); ++n) {
        number[n] = uint8_t(n);
        dac[3 * n] = dac_level(q.palette[n].r);
        dac[3 * n + 1] = dac_level(q.palette[n].g);
        dac[3 * n + 2] = dac_level(q.palette[n].b);
      }
      for (size_t n = 0; n < 16; ++n)
        c.attribute_palette[n] =
            uint8_t(mode.number == format::video_mode::vga_640x480_mono ? n & 1 : n);
      c.dac_table = dac;
      break;
    }
  }
  q.pixels.width = mode.width;
  q.pixels.height = mode.height;
  q.pixels.pixels.resize(pixels);
  for (size_t i = 0; i < pixels; ++i) q.pixels.pixels[i] = number[index[i]];
  return q;
}

}  // namespace builder

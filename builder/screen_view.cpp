/*
 * Works out the RGB colour of each colour number and paints an indexed image with the result.
 * shown_colours() builds the table from the mode, the attribute palette and an optional DAC table;
 * shown_image() then only looks pixels up in it.
 */
#include "builder/screen_view.h"

namespace builder {

namespace {

// Monochrome monitor: bit 3 of the palette value drives the video signal, bit 4 the
// intensity, which brightens what the video signal lights.
Rgb8 mono_colour(uint8_t value) {
  // Intensity alone lights nothing: 10h stays black, 08h is grey and 18h white.
  if (!(value & 0x08)) return {0, 0, 0};
  return value & 0x10 ? Rgb8{0xFF, 0xFF, 0xFF} : Rgb8{0xAA, 0xAA, 0xAA};
}

}  // namespace

Rgb8 dac_colour(const DacTable& dac, unsigned entry) {
  return {emupc::dac6_to_8(dac[3 * entry]), emupc::dac6_to_8(dac[3 * entry + 1]),
          emupc::dac6_to_8(dac[3 * entry + 2])};
}

ShownColours shown_colours(const PlanarMode& mode, const PictureHeader& header,
                           const std::optional<DacTable>& dac) {
  // Zeroed, so numbers 16-255 are black in the 16-colour modes.
  ShownColours c{};
  if (mode.layout == PlaneLayout::chain4_bytes) {
    if (!dac)
      throw UnknownColours(
          "a 256-colour picture without a DAC table shows the colours the VGA BIOS loads, "
          "which are not known here");
    for (unsigned n = 0; n < 256; ++n) c[n] = dac_colour(*dac, n);
    return c;
  }
  const bool lines_200 = mode.height == 200;
  for (unsigned n = 0; n < 16; ++n) {
    // The mask keeps the value within the 64 entries of kEga64.
    const auto value = uint8_t(header.attribute_palette[n] & 0x3F);
    if (mode.layout == PlaneLayout::planes_0_and_2 && !dac)
      c[n] = mono_colour(value);
    else if (dac)
      c[n] = dac_colour(*dac, value);
    else
      c[n] = lines_200 ? emupc::ega200_colour(value) : emupc::kEga64[value];
  }
  return c;
}

RgbImage shown_image(const IndexedImage& pixels, const ShownColours& colours) {
  RgbImage out(pixels.width, pixels.height);
  // The output is sized from width and height, so there must not be more pixels than their
  // product.
  for (size_t i = 0; i < pixels.pixels.size(); ++i) {
    const Rgb8 c = colours[pixels.pixels[i]];
    out.rgb[3 * i] = c.r;
    out.rgb[3 * i + 1] = c.g;
    out.rgb[3 * i + 2] = c.b;
  }
  return out;
}

}  // namespace builder

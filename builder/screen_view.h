// What the monitor shows for a planar picture: colour numbers through the attribute
// palette and, where the payload carries one and a VGA shows it, the DAC table. Uses the
// emulated PC's colour tables, so that extracted pictures and the emulator's screen agree.
#pragma once

#include <array>
#include <optional>
#include <stdexcept>

#include "builder/image.h"
#include "builder/payload.h"
#include "builder/planar.h"
#include "emupc/vga/colour_tables.h"

namespace builder {

using emupc::Rgb8;

// 256 colours, one per colour number (16-colour modes use the first 16).
using ShownColours = std::array<Rgb8, 256>;

// A picture whose colours cannot be told without the adapter's own state.
struct UnknownColours : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The colour of each colour number:
// - chain-4 256 colours (13h): the DAC table entry of the number; without a DAC table
//   the colours are the VGA BIOS's, which are not known here (throws UnknownColours);
// - mode 0Fh on the monochrome monitor: attribute value bit 3 is the video signal,
//   bit 4 the intensity: black, normal (AAh grey) or bright (white);
// - any other mode: attribute palette value (low 6 bits), then the DAC table entry of
//   that value when there is one (a VGA), else the EGA's colour for the value: the 16 of
//   the 200-line signal in modes 0Dh and 0Eh, the 64 of the 350-line signal otherwise.
ShownColours shown_colours(const PlanarMode& mode, const PictureHeader& header,
                           const std::optional<DacTable>& dac);

// The colour of a 6-bit DAC entry, red, green, blue.
Rgb8 dac_colour(const DacTable& dac, unsigned entry);

RgbImage shown_image(const IndexedImage& pixels, const ShownColours& colours);

}  // namespace builder

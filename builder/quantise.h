// Colour reduction for `picexe build`: an RGB screen image to the colour numbers and
// colour tables of a planar mode, with the colours each adapter can show.
#pragma once

#include <vector>

#include "builder/colour_reduction.h"
#include "builder/image.h"
#include "builder/planar.h"
#include "builder/screen_view.h"

namespace builder {

// The colours a picture of the mode may use:
// - 0Dh, 0Eh: the 16 colours of the EGA's 200-line signal (attribute values 00h-07h and
//   10h-17h), so that an EGA and a VGA show the same;
// - 0Fh: black, normal and bright on the monochrome monitor;
// - 10h: any 16 of the EGA's 64 colours;
// - 11h, 12h, 13h: any 2, 16 or 256 colours of the VGA's 18-bit DAC; the list is empty.
std::vector<Rgb8> selectable_colours(const PlanarMode& mode);
// How many of them one picture holds at once: 16, 3 (0Fh), 2 (11h) or 256 (13h).
int colour_slots(const PlanarMode& mode);

struct QuantiseOptions {
  Dither dither = Dither::viewing;
};

struct QuantisedPicture {
  IndexedImage pixels;        // colour numbers
  PictureColours colours;     // attribute palette, DAC table and register block
  std::vector<Rgb8> palette;  // the colours chosen (before they are given numbers)
};

// Reduces an image of the mode's screen size (builder/colour_reduction.h): 0Dh, 0Eh and
// 0Fh use their whole set, 10h chooses 16 of the 64, the VGA modes any colours of the
// DAC. The colour tables agree with what the adapter shows: for 10h the shipped DAC
// table (the EGA's 64 colours), for 0Dh and 0Eh a DAC table of the 200-line colours, for
// VGA modes the chosen colours in the DAC; mode 0Fh has no DAC table.
// Throws std::invalid_argument for an image of another size.
QuantisedPicture quantise(const PlanarMode& mode, const RgbImage& screen,
                          const QuantiseOptions& options);

}  // namespace builder

// What the monitor shows: the picture an EGA or VGA puts out now, worked out from its
// registers and video memory alone (not from what the BIOS believes the mode to be),
// and the text screen as a program that restores the operator's screen leaves it.
//
// The picture is at the mode's own resolution: one image pixel per pixel of video
// memory, a 200-line mode's doubled scan lines and a 320-pixel mode's doubled dots
// taken once. Graphics modes: the 16-colour planar modes (0Dh-12h and their tweaks),
// the 256-colour mode 13h, and a chipset's super-VGA modes at the geometry its BIOS set
// (16-colour planes of width / 8 bytes a line, 256-colour packed bytes of width a
// line, both from the start of video memory). Text modes show each cell in its background colour:
// the ROM's glyphs are not modelled.
//
// Light: on a VGA the DAC's levels through the pixel mask; on an EGA's colour display
// the 16 colours of the 200-line signal when the vertical sync is positive
// (miscellaneous output bit 7 clear) and the 64 colours of the 350-line signal
// otherwise; on an EGA's monochrome display video (bit 3 of the colour value) as grey
// AAh and video with intensity (bit 4) as white. A blank screen is black: the
// attribute controller's palette address source clear, the sequencer's screen-off
// bit, the sequencer in reset or the CRTC without syncs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emupc/vga/colour_tables.h"

namespace emupc {

class Machine;
class VgaCore;

struct RgbImage {
  unsigned width = 0, height = 0;
  std::vector<Rgb8> pixels;  // row by row from the top
  Rgb8 at(unsigned x, unsigned y) const { return pixels[size_t(y) * width + x]; }
};

RgbImage render_screen(const VgaCore& vga);

// Writes an 8-bit RGB PNG; throws std::runtime_error when the file cannot be written.
void save_png(const RgbImage& image, const std::string& path);

// The text screen as the adapter shows it, and the BIOS's mode number.
struct TextScreen {
  uint8_t bios_mode = 0;  // 0040:0049
  bool text = false;      // the adapter is in a text mode
  unsigned columns = 0, rows = 0;
  uint8_t cursor_first_line = 0, cursor_last_line = 0;
  bool cursor_disabled = false;
  unsigned cursor_row = 0, cursor_column = 0;
  std::vector<uint16_t> cells;  // character in the low byte, attribute in the high byte

  uint16_t cell(unsigned row, unsigned column) const { return cells[row * columns + column]; }
  // Every cell a blank (space or 00h) in the attribute.
  bool blank_in(uint8_t attribute) const;
};

// On an EGA or VGA from the CRTC and video memory; on the system BIOS's cards, whose
// registers are not modelled, from the BIOS data area and the text buffer.
TextScreen read_text_screen(const Machine& machine);

}  // namespace emupc

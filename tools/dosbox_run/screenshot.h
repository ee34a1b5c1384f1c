// What a screen dump shows, as the host's picture decoder shows it: the colour numbers
// from the bit planes or the bytes of 256-colour memory, their colours through the
// attribute palette and then the DAC, as picexe extract renders a file.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>

#include "builder/image.h"
#include "tools/dosbox_run/screen_dump.h"

namespace dosbox {

// A dump that cannot be shown as an image: a mode that is no planar graphics mode of
// the adapter (a text mode, the chain-4 mode 13h).
struct ScreenshotError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The screen in the dump. A VGA's dump holds the attribute palette and the DAC it shows
// through; an EGA's registers cannot be read back, so its colours are those of the
// palette that `file` (the picture executable that was shown) loads. Throws
// ScreenshotError.
builder::RgbImage render_screen_dump(const ScreenDump& dump, std::span<const uint8_t> file);

// The screen in a super-VGA dump of `file`'s picture (mode 13h or a line-coded one),
// which gives its size: 256 colours one byte a pixel, lines of its width, through the
// DAC; 16 colours as four planes of width / 8 bytes a line, through the attribute
// palette and the DAC. Throws ScreenshotError when the dump does not hold the picture's
// memory (a plane past the 64K window that the mode's memory map does not show).
builder::RgbImage render_svga_dump(const SvgaDump& dump, std::span<const uint8_t> file);

}  // namespace dosbox

// What a screen dump of a 16-colour (or 2-colour) EGA/VGA mode shows, as the host's
// picture decoder shows it: the colour numbers from the bit planes, their colours
// through the attribute palette and then the DAC, as picexe extract renders a file.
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

}  // namespace dosbox

// A planar picture executable decoded on the host, without running the viewer: its
// streams into planes, the planes into colour numbers, the colour numbers into what the
// adapter shows.
#pragma once

#include <span>
#include <stdexcept>

#include "builder/file_report.h"
#include "builder/image.h"
#include "builder/planar.h"

namespace builder {

// A file that cannot be shown: damaged, or a kind of picture this decoder does not take.
struct ExtractError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ExtractedPicture {
  const PlanarMode* mode = nullptr;
  IndexedImage pixels;  // colour numbers as the planes hold them
  RgbImage shown;       // as the monitor shows them
};

// Decodes the picture of `file`, which `report` describes (builder::inspect). Needs the
// payload's place, the DAC table and register block as the mode byte says (condition 4)
// and streams that decode exactly (condition 5); conditions 1 to 3 may fail. Throws
// ExtractError with the reason otherwise, for a line-coded picture, for a mode that is
// not one of the planar modes, and for a 256-colour picture without its DAC table.
ExtractedPicture extract_picture(std::span<const uint8_t> file, const Report& report);

}  // namespace builder

// A planar picture executable decoded on the host, without running the viewer: its
// streams into planes, the planes into colour numbers, the colour numbers into what the
// adapter shows.
#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "builder/file_report.h"
#include "builder/image.h"
#include "builder/planar.h"

namespace builder {

// A file that cannot be shown: damaged, or a kind of picture this decoder does not take.
struct ExtractError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ExtractedPicture {
  const PlanarMode* mode = nullptr;  // a planar picture's mode; none for a line-coded one
  uint8_t mode_number = 0;           // the header's mode number
  std::string capture;               // a line-coded picture: chipset and mode in words
  IndexedImage pixels;               // colour numbers as the screen memory holds them
  RgbImage shown;                    // as the monitor shows them
  // A file whose streams or lines run past its end (cut short, say): where decoding
  // stopped. What the file does not hold decodes as zero bytes, as memory past a file's
  // end reads when DOS loads it on a freshly started PC: the viewer shows that picture
  // there, the rest black. None for a file that holds its whole picture.
  std::optional<std::string> incomplete;
};

// Decodes the picture of `file`, which `report` describes (builder::inspect). Needs the
// payload's place, the DAC table and register block as the mode byte says (condition 4)
// and streams that decode exactly (condition 5); conditions 1 to 3 may fail. A file cut
// short may end inside its streams or lines: they are decoded as far as the file holds
// them, and every stream that the file holds whole must decode exactly. Throws
// ExtractError with the reason otherwise, for a planar mode that is not one of the
// planar modes, for a 256-colour planar picture without its DAC table, and for a
// line-coded picture without its DAC table and register block.
//
// A line-coded picture is shown as on the chipset that captured it, in its own mode of
// the picture's size: 256 colours through the DAC table, 16 colours through the
// attribute palette and then the DAC table.
ExtractedPicture extract_picture(std::span<const uint8_t> file, const Report& report);

}  // namespace builder

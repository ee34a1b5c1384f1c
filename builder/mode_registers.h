// The register blocks and DAC table the builder writes into a picture: a VGA's
// registers in each planar mode, as its BIOS sets them, and the DAC table it loads for
// the 16-colour modes.
#pragma once

#include "builder/payload.h"
#include "builder/planar.h"

namespace builder {

// Colours 0-63 as the EGA's 64 colours (bits 2, 1, 0 of the colour number add 42 to
// red, green, blue; bits 5, 4, 3 add 21), colours 64-255 black.
DacTable ega_colours_dac_table();

// The register blocks of a VGA in mode 12h and in mode 10h, as captured from one.
RegisterBlock registers_12h();
RegisterBlock registers_10h();

// The register values of a VGA in the mode as its BIOS sets them, in register block
// order; for 10h and 12h those above. 13h has chain 4 and the 256-colour shift set. Mode
// 0Fh, a monochrome EGA mode, has none (throws).
RegisterBlock mode_registers(const PlanarMode& mode);

}  // namespace builder

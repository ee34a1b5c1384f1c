// How much screen memory each chipset's bank routine reaches through the 64K window at
// A000h, and whether that is all of a 256-colour picture. The viewer refuses a picture
// its chip cannot reach (the banks past the last would wrap and draw the picture over
// itself), and the builder refuses to write one by the same test.
#pragma once

#include <stdint.h>

#include "base/payload_format.h"

// How many 64K banks each chipset's bank routine reaches, by id.
constexpr uint8_t reachable_banks[format::chipset::last + 1] = {
    0,   // none: lines go through the BIOS
    16,  // ATI: bits 1-4 of B2h
    4,   // Everex: bank bits 0 and 1 only
    16,  // Trident
    16,  // Video Seven
    0,   // 5: never a final id
    16,  // Paradise: 4K units in eight bits
    64,  // Chips and Technologies: 16K units in eight bits
    8,   // ET3000: bank bits 0-2 only
    16,  // ET4000
    16,  // Ahead A
    16,  // Ahead B
    16,  // Oak
};

// Bytes of screen memory the chipset's bank routine reaches.
constexpr uint32_t reachable_bytes(uint8_t id) { return uint32_t(reachable_banks[id]) << 16; }

// Whether the chipset's bank routine reaches every byte of a 256-colour picture of this
// size, one byte a pixel. Without a chipset the BIOS writes the pixels: no banks.
constexpr bool banks_reach(uint8_t id, uint16_t width, uint16_t height) {
  if (id == format::chipset::none) return true;
  return uint32_t(width) * height <= reachable_bytes(id);
}

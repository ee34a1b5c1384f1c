// What the Ahead A and Ahead B share: the extended enable register at graphics-
// controller index 0Fh, which reads back with the chip's revision in bit 0, and the
// BIOS's super-VGA modes, set through INT 10h AH=00h:
//   60h 640x400, 61h 640x480, 62h 800x600 in 256 colours;
//   71h 800x600, 74h 1024x768 in 16 colours.
#pragma once

#include <cstdint>

#include "emupc/chipsets/chipset.h"

namespace emupc::ahead {

constexpr uint8_t enable_index = 0x0F;  // graphics controller
constexpr uint8_t enable_value = 0x20;

// What a read of the enable register gives.
constexpr uint8_t enable_read(uint8_t written, uint8_t revision) {
  return uint8_t((written & 0xFE) | revision);
}

constexpr SvgaMode bios_modes[] = {
    {0x60, 640, 400, 256}, {0x61, 640, 480, 256}, {0x62, 800, 600, 256},
    {0x71, 800, 600, 16},  {0x74, 1024, 768, 16},
};

}  // namespace emupc::ahead

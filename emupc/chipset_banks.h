// How the super-VGA chipset units place the CPU window in video memory: where their
// bank registers say it starts, turned into the core's bank offsets once, when a bank
// register is written.
#pragma once

#include <cstdint>

#include "emupc/vga_core.h"

namespace emupc {

constexpr uint32_t svga_bank_bytes = 0x10000;

// The window starts at byte `read` of video memory for CPU reads, at byte `write` for
// CPU writes.
inline void place_window(VgaCore& core, uint32_t read, uint32_t write) {
  core.set_bank_offsets(read, write);
}

// 64K bank `read` for CPU reads, bank `write` for CPU writes.
inline void select_banks(VgaCore& core, unsigned read, unsigned write) {
  place_window(core, read * svga_bank_bytes, write * svga_bank_bytes);
}

}  // namespace emupc

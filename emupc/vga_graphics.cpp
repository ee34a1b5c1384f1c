/*
 * Serves the data port for the register index_ selects, passing indexes past the standard nine on,
 * and derives the CPU's memory window from the memory map field.
 */
#include "emupc/vga_graphics.h"

namespace emupc {

namespace {
constexpr uint8_t implemented[VgaGraphicsController::register_count] = {
    0x0F, 0x0F, 0x0F, 0x1F, 0x03, 0x7B, 0x0F, 0x0F, 0xFF};
constexpr uint32_t window_starts[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
constexpr uint32_t window_sizes[4] = {0x20000, 0x10000, 0x8000, 0x8000};
}  // namespace

void VgaGraphicsController::write_data(uint8_t value) {
  if (index_ >= register_count) return write_beyond(index_, value);
  // On a VGA, FFh written to index 5 is kept as 7Bh.
  regs_[index_] = uint8_t(value & (is_vga() ? implemented[index_] : 0xFF));
}

uint8_t VgaGraphicsController::read_data() {
  if (index_ >= register_count) return read_beyond(index_);
  return is_vga() ? regs_[index_] : floating_bus;
}

uint32_t VgaGraphicsController::window_first() const { return window_starts[memory_map()]; }

// Exclusive: map 2 gives B0000h + 8000h = B8000h.
uint32_t VgaGraphicsController::window_end() const {
  return window_starts[memory_map()] + window_sizes[memory_map()];
}

}  // namespace emupc

/*
 * Filters graphics controller register accesses by generation and passes indexes past the standard
 * nine to the extension path.
 */
#include "emupc/vga/graphics.h"

namespace emupc {

namespace {
constexpr uint8_t implemented[VgaGraphicsController::register_count] = {
    0x0F, 0x0F, 0x0F, 0x1F, 0x03, 0x7B, 0x0F, 0x0F, 0xFF};
}  // namespace

void VgaGraphicsController::write_data(uint8_t value) {
  if (index_ >= register_count) return write_beyond(index_, value);
  // A VGA drops the masked bits: FFh written to register 05h is kept as 7Bh.
  regs_[index_] = uint8_t(value & (is_vga() ? implemented[index_] : 0xFF));
}

uint8_t VgaGraphicsController::read_data() {
  if (index_ >= register_count) return read_beyond(index_);
  return is_vga() ? regs_[index_] : floating_bus;
}

}  // namespace emupc

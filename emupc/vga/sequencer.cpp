#include "emupc/vga/sequencer.h"

namespace emupc {

namespace {
// Bits each register implements; the others read 0 on a VGA.
constexpr uint8_t implemented[VgaSequencer::register_count] = {0x03, 0x3D, 0x0F, 0x3F, 0x0E};
}  // namespace

void VgaSequencer::write_data(uint8_t value) {
  if (index_ >= register_count) return write_beyond(index_, value);
  regs_[index_] = uint8_t(value & (is_vga() ? implemented[index_] : 0xFF));
}

uint8_t VgaSequencer::read_data() {
  if (index_ >= register_count) return read_beyond(index_);
  return is_vga() ? regs_[index_] : floating_bus;
}

}  // namespace emupc

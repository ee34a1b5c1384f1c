/*
 * Turns the byte stream at one port into index and register writes, and maps colour values through
 * the resulting registers.
 */
#include "emupc/vga/attribute.h"

namespace emupc {

void VgaAttributeController::write(uint8_t value) {
  if (!expecting_data_) {
    index_ = value & 0x3F;
    expecting_data_ = true;
    return;
  }
  expecting_data_ = false;
  const uint8_t i = index();
  // The flip-flop has already toggled, so a rejected write still uses up its data turn.
  if (i >= register_count()) return;
  if (i < 0x10 && is_vga() && palette_address_source()) return;
  regs_[i] = value;
}

uint8_t VgaAttributeController::read_index() const { return is_vga() ? index_ : floating_bus; }

uint8_t VgaAttributeController::read_data() const {
  if (!is_vga()) return floating_bus;
  const uint8_t i = index();
  return i < register_count() ? regs_[i] : 0x00;
}

uint8_t VgaAttributeController::colour_out(uint8_t value) const {
  uint8_t c = palette(value);
  if (!is_vga()) return c;
  const uint8_t select = colour_select();
  // With c 3Ah and select 05h this gives 1Ah, and the return below 5Ah.
  if (palette_bits_54_select()) c = uint8_t((c & 0x0F) | (select & 0x03) << 4);
  return uint8_t(c | (select & 0x0C) << 4);
}

}  // namespace emupc

// Oak: the index port 3DEh reads with bits 5-7 = 011. The bank lies in register 0Dh of
// the chip's index/data pair at 3DEh/3DFh.
#include "adapter/chipsets/oak.h"

#include "adapter/chipsets/unit.h"

namespace {

constexpr Port oak_index = port(0x3DE);
constexpr uint8_t signature_bits = 0xE0;
constexpr uint8_t signature = 0x60;

// Register 0Dh:
//   xxxx ----  read bank
//   ---- xxxx  write bank
constexpr uint8_t bank_register = 0x0D;
static_assert(banks_of_field(bank_nibble) == oak_banks);

}  // namespace

uint8_t oak_identify() {
  if ((port_in8(oak_index) & signature_bits) != signature) return not_this_chipset;
  port_out8(oak_index, bank_register);
  return format::chipset::oak;
}

// The index is written again with every bank: the mode set between the identification
// and the drawing may have left another register selected.
void oak_select_bank(uint8_t b) { vga::indexed_write(oak_index, bank_register, both_nibbles(b)); }

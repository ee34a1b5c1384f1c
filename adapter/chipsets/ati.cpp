// ATI: the video ROM says "31" at C000:0040; the bank lies in extended register B2h,
// reached through the index port 01CEh and the data port 01CFh.
#include "adapter/chipsets/ati.h"

#include "adapter/chipsets/unit.h"

namespace {

constexpr Port ati_extended = port(0x01CE);
constexpr uint16_t rom_segment = 0xC000;
constexpr uint16_t rom_signature_at = 0x0040;
constexpr uint16_t rom_signature = 0x3133;  // "31" in memory order

// Extended register B2h:
//   ---x xxx-  bank (64K units)
//   xxx- ---x  other settings, kept
constexpr uint8_t bank_register = 0xB2;
constexpr uint8_t bank_bits = 0x1E;
static_assert(banks_of_field(bank_bits) == ati_banks);

}  // namespace

uint8_t ati_identify() {
  return far_read16(rom_segment, rom_signature_at) == rom_signature ? format::chipset::ati
                                                                    : not_this_chipset;
}

void ati_select_bank(uint8_t b) {
  const uint8_t r = vga::indexed_read(ati_extended, bank_register);
  vga::indexed_write(ati_extended, bank_register, uint8_t((r & ~bank_bits) | b << 1));
}

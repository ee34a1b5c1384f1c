// Trident: sequencer register 0Bh (the chip version) reads 02h to 0Fh. The bank goes
// to sequencer register 0Eh with bit 1 inverted, in the "new mode" that reading 0Bh
// selects.
#include "adapter/chipsets/trident.h"

#include "adapter/chipsets/unit.h"

namespace {

constexpr vga::Seq version = vga::Seq(0x0B);
constexpr uint8_t first_version = 0x02;
constexpr uint8_t last_version = 0x0F;

// Graphics controller register 06h, bit 2: memory map A000h-AFFFh (64K window).
constexpr vga::Gc miscellaneous = vga::Gc(0x06);
constexpr uint8_t window_64k = 0x04;
// Sequencer register 0Eh (new mode control 1):
//   ---- xxxx  bank, bit 1 inverted on write
constexpr vga::Seq bank_register = vga::Seq(0x0E);
constexpr uint8_t bank_inverted_bit = 0x02;
static_assert(banks_of_field(0x0F) == trident_banks);

}  // namespace

uint8_t trident_identify() {
  const uint8_t v = vga::seq_read(version);
  return v >= first_version && v <= last_version ? format::chipset::trident : not_this_chipset;
}

void trident_select_bank(uint8_t b) {
  vga::gc_mask(miscellaneous, 0xFF, window_64k);
  vga::seq_read(version);  // the read selects the new mode registers for the write
  vga::seq_write(bank_register, uint8_t(b ^ bank_inverted_bit));
}

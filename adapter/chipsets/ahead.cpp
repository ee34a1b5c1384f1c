// Ahead: graphics-controller register 0Fh reads back what unlocks the extensions, with
// the chip's version in bit 0: 20h for an Ahead A, 21h for an Ahead B.
#include "adapter/chipsets/ahead.h"

#include "adapter/chipsets/unit.h"

namespace {

// Graphics controller register 0Fh: 20h unlocks the extensions; reads 20h or 21h.
constexpr vga::Gc extensions_lock = vga::Gc(0x0F);
constexpr uint8_t unlock = 0x20;
constexpr uint8_t version_a = 0x20;
constexpr uint8_t version_b = 0x21;

// Ahead A: bank bit 0 in miscellaneous output bit 5; bank bits 1-3 in the low three
// bits of register 00h of the chip's own index/data pair at 3CFh/3D0h.
constexpr uint8_t misc_bank_bit0 = 0x20;
constexpr Port ahead_a_index = port(0x3CF);
constexpr Port ahead_a_data = port(0x3D0);
constexpr uint8_t ahead_a_bank_register = 0x00;
constexpr uint8_t bank_bits_1_3 = 0x07;
static_assert(2 * banks_of_field(bank_bits_1_3) == ahead_a_banks);  // and bit 0

// Ahead B, graphics controller register 0Dh:
//   xxxx ----  read bank
//   ---- xxxx  write bank
constexpr vga::Gc ahead_b_bank_register = vga::Gc(0x0D);
static_assert(banks_of_field(bank_nibble) == ahead_b_banks);

}  // namespace

uint8_t ahead_identify() {
  vga::gc_write(extensions_lock, unlock);
  io_delay();  // the register answers a moment after it was written
  const uint8_t v = port_in8(vga::graphics_data);
  if (v == version_b) return format::chipset::ahead_b;
  if (v == version_a) return format::chipset::ahead_a;
  return not_this_chipset;
}

void ahead_a_select_bank(uint8_t b) {
  vga::gc_write(extensions_lock, unlock);
  vga::misc_mask(uint8_t(~misc_bank_bit0), (b & 1) ? misc_bank_bit0 : 0);
  port_out8(ahead_a_index, ahead_a_bank_register);
  const uint8_t r = port_in8(ahead_a_data);
  vga::indexed_write(ahead_a_index, ahead_a_bank_register, uint8_t((r & ~bank_bits_1_3) | b >> 1));
}

void ahead_b_select_bank(uint8_t b) {
  vga::gc_write(extensions_lock, unlock);
  vga::gc_write(ahead_b_bank_register, both_nibbles(b));
}

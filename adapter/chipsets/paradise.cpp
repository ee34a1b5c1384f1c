// Paradise: graphics-controller register 09h (bank A) reads 00h, and once the
// extensions are unlocked two bank numbers reach two different bytes of memory. The
// bank register counts in 4K units.
#include "adapter/chipsets/paradise.h"

#include "adapter/chipsets/unit.h"

namespace {

// Graphics controller register 0Fh: the extensions' lock; 05h unlocks them.
constexpr vga::Gc extensions_lock = vga::Gc(0x0F);
constexpr uint8_t unlock = 0x05;
// Graphics controller register 09h:
//   xxxx xxxx  window offset of bank A, in 4K units
constexpr vga::Gc bank_register = vga::Gc(0x09);
constexpr unsigned bank_shift = 4;  // 64K banks in 4K units
static_assert(banks_of_offset(bank_shift) == paradise_banks);

// The memory probe's address: the colour text window, clear of the A000h window.
constexpr uint16_t probe_segment = 0xB800;
constexpr uint16_t probe_offset = 0x0000;

// The probe's bank routine: the number unscaled, so that bank 1 is a 4K step.
void probe_select(uint8_t b) { vga::gc_write(bank_register, b); }

}  // namespace

uint8_t paradise_identify() {
  if (vga::gc_read(bank_register) != 0x00) return not_this_chipset;
  vga::gc_write(extensions_lock, unlock);
  return two_bank_probe<probe_select>(1, 0, probe_segment, probe_offset) ? format::chipset::paradise
                                                                         : not_this_chipset;
}

void paradise_select_bank(uint8_t b) {
  vga::gc_write(extensions_lock, unlock);
  vga::gc_write(bank_register, uint8_t(b << bank_shift));
}

/*
 * Keeps an enable byte and a bank byte behind graphics-controller indexes; bank writes are taken
 * only while enabled() holds, and attach() must come first because it supplies the core.
 */
#include "emupc/chipset_ahead_b.h"

#include "emupc/chipset_banks.h"

namespace emupc {

void AheadBChipset::attach(const Host& host) {
  core_ = &host.core;
  host.core.graphics().set_extension(this);
}

void AheadBChipset::int10_after(const Regs& in, Regs&) {
  if (in.ah == 0x00) write_bank(0);
}

bool AheadBChipset::write(uint8_t index, uint8_t value) {
  if (index == enable_index) {
    enable_ = value;
    return true;
  }
  if (index != bank_index || !enabled()) return false;
  write_bank(value);
  return true;
}

std::optional<uint8_t> AheadBChipset::peek(uint8_t index) const {
  if (index == enable_index) return uint8_t((enable_ & 0xFE) | revision);
  if (index == bank_index && enabled()) return bank_;
  return std::nullopt;
}

void AheadBChipset::write_bank(uint8_t value) {
  bank_ = value;
  // Value 31h puts CPU reads at byte 30000h and writes at 10000h.
  select_banks(*core_, value >> 4, value & 0x0F);
}

}  // namespace emupc

/*
 * Holds an enable byte and a bank byte reached through the graphics controller's extension hook,
 * and passes each accepted bank value to the core as separate read and write banks.
 */
#include "emupc/chipsets/ahead_b.h"

#include "emupc/chipsets/ahead_common.h"
#include "emupc/chipsets/support.h"
#include "emupc/chipsets/units.h"

namespace emupc {

std::unique_ptr<VgaChipset> make_ahead_b_chipset() { return std::make_unique<AheadBChipset>(); }

void AheadBChipset::attach(const Host& host) {
  core_ = &host.core;
  host.core.graphics().set_extension(this);
}

std::vector<SvgaMode> AheadBChipset::svga_modes() const {
  return modes_that_fit(ahead::bios_modes, core_->memory_kb());
}

bool AheadBChipset::enabled() const { return enable_ == ahead::enable_value; }

bool AheadBChipset::write(uint8_t index, uint8_t value) {
  if (index == ahead::enable_index) {
    enable_ = value;
    return true;
  }
  // Changing the enable byte leaves bank_ and the core's offsets alone, so the window stays where
  // it was while this index is locked.
  if (index != bank_index || !enabled()) return false;
  write_bank(value);
  return true;
}

std::optional<uint8_t> AheadBChipset::peek(uint8_t index) const {
  if (index == ahead::enable_index) return ahead::enable_read(enable_, revision);
  if (index == bank_index && enabled()) return bank_;
  return std::nullopt;
}

void AheadBChipset::write_bank(uint8_t value) {
  bank_ = value;
  // Value 52h makes reads use bank 5 and writes bank 2.
  select_banks(*core_, value >> 4, value & 0x0F);
}

}  // namespace emupc

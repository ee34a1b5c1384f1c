/*
 * Turns register writes on two chips into bank offsets in the VGA core. The first derives one
 * bank, shared by reads and writes, from its own register and a miscellaneous output bit, so a
 * change to either recomputes it. The second takes separate read and write banks from one byte,
 * behind an enable value. Both need attach() before other calls, since it sets core_.
 */
#include "emupc/chipsets/ahead.h"

#include "emupc/chipsets/support.h"
#include "emupc/chipsets/units.h"

namespace emupc {

// Ahead A

namespace {
constexpr uint8_t bank_bits = 0x07;      // 3D0h index 00h: bank bits 1-3
constexpr uint8_t misc_page_bit = 0x20;  // miscellaneous output: bank bit 0
}  // namespace

std::unique_ptr<VgaChipset> make_ahead_a_chipset() { return std::make_unique<AheadA>(); }

void AheadA::attach(const Host& host) {
  core_ = &host.core;
  host.core.graphics().set_extension(this);
  host.bus.attach(data_port, data_port, *this, name());
}

std::vector<SvgaMode> AheadA::svga_modes() const {
  return modes_that_fit(ahead::bios_modes, core_->memory_kb());
}

// The BIOS leaves bank 0: in a 256-colour mode that takes the page bit clear.
void AheadA::mode_set(uint8_t) {
  bank_ &= uint8_t(~bank_bits);
  // Planar modes skip this port write, so the update_banks() below is what moves their window
  // back.
  if (core_->memory().packed())
    core_->out(vga_port::misc_write, uint8_t(core_->misc_output() & ~misc_page_bit));
  update_banks();
}

// The argument can be ignored because the core already holds the new value, which update_banks()
// reads from it.
void AheadA::misc_output_written(uint8_t) { update_banks(); }

bool AheadA::write(uint8_t index, uint8_t value) {
  if (index != ahead::enable_index) return false;
  // Stored with bit 0 intact because in() and out() compare the whole byte with the index: 01h
  // reads back as 00h but does not select the bank register.
  enable_ = value;
  return true;
}

std::optional<uint8_t> AheadA::peek(uint8_t index) const {
  if (index == ahead::enable_index) return ahead::enable_read(enable_, revision);
  return std::nullopt;
}

uint8_t AheadA::in(uint16_t) { return enable_ == bank_index ? bank_ : 0x00; }

void AheadA::out(uint16_t, uint8_t value) {
  if (enable_ != bank_index) return;
  bank_ = value;
  update_banks();
}

void AheadA::update_banks() {
  // With bank_ 03h and the page bit set, a packed mode gets bank 7 and a planar mode bank 6.
  const unsigned bank =
      unsigned(bank_ & bank_bits) << 1 |
      ((core_->memory().packed() && (core_->misc_output() & misc_page_bit)) ? 1u : 0u);
  select_banks(*core_, bank, bank);
}

// Ahead B

std::unique_ptr<VgaChipset> make_ahead_b_chipset() { return std::make_unique<AheadB>(); }

void AheadB::attach(const Host& host) {
  core_ = &host.core;
  host.core.graphics().set_extension(this);
}

std::vector<SvgaMode> AheadB::svga_modes() const {
  return modes_that_fit(ahead::bios_modes, core_->memory_kb());
}

bool AheadB::enabled() const { return enable_ == ahead::enable_value; }

bool AheadB::write(uint8_t index, uint8_t value) {
  if (index == ahead::enable_index) {
    enable_ = value;
    return true;
  }
  if (index != bank_index || !enabled()) return false;
  write_bank(value);
  return true;
}

std::optional<uint8_t> AheadB::peek(uint8_t index) const {
  // The revision is merged only here, so 20h reads back as 21h while enabled() still sees 20h.
  if (index == ahead::enable_index) return ahead::enable_read(enable_, revision);
  if (index == bank_index && enabled()) return bank_;
  return std::nullopt;
}

void AheadB::write_bank(uint8_t value) {
  bank_ = value;
  select_banks(*core_, value >> 4, value & 0x0F);
}

}  // namespace emupc

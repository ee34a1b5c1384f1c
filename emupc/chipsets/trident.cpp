/*
 * Two sequencer registers, 0Dh and 0Eh, exist twice, and the flag new_set_ decides which copy an
 * access reaches. Reading 0Bh selects the new copies and writing it selects the old ones, so a
 * program that may find the old set active reads 0Bh before it writes a bank. Only the new copy of
 * 0Eh moves the CPU window, by way of set_bank.
 */
#include "emupc/chipsets/trident.h"

#include "emupc/chipsets/support.h"
#include "emupc/chipsets/units.h"
#include "emupc/vga/core.h"

namespace emupc {

namespace {
constexpr uint8_t power_up_index = 0x0C;
constexpr uint8_t mode_control_2 = 0x0D;
constexpr uint8_t register_0f = 0x0F;
}  // namespace

Trident::Trident()
    : extension_([this](uint8_t i, bool side_effects) { return read(i, side_effects); },
                 [this](uint8_t i, uint8_t v) { return write(i, v); }) {}

void Trident::attach(const Host& host) {
  core_ = &host.core;
  host.core.sequencer().set_extension(&extension_);
}

std::vector<SvgaMode> Trident::svga_modes() const {
  return {{0x5C, 640, 400, 256},
          {0x5D, 640, 480, 256},
          {0x5E, 800, 600, 256},
          {0x5B, 800, 600, 16},
          {0x5F, 1024, 768, 16}};
}

void Trident::mode_set(uint8_t) {
  new_set_ = true;
  // Bank 0 is written as 02h because bit 1 is inverted; a plain 0 here would select bank 2.
  set_bank(bank_inversion);
}

// A peek reads the same register without switching to the new set.
std::optional<uint8_t> Trident::read(uint8_t index, bool side_effects) {
  switch (index) {
    case version_index:
      if (side_effects) new_set_ = true;
      return version_8900;
    case power_up_index:
      return power_up_;
    case mode_control_2:
      return new_set_ ? new_control_2_ : old_control_2_;
    case mode_control_1:
      return new_set_ ? new_control_1_ : old_control_1_;
    case register_0f:
      return register_0f_;
    default:
      return std::nullopt;
  }
}

bool Trident::write(uint8_t index, uint8_t value) {
  switch (index) {
    case version_index:
      // The written value is ignored, since the access itself makes the switch.
      new_set_ = false;
      return true;
    case power_up_index:
      power_up_ = value;
      return true;
    case mode_control_2:
      (new_set_ ? new_control_2_ : old_control_2_) = value;
      return true;
    case mode_control_1:
      if (new_set_) {
        // The new copy goes through set_bank so that the window follows at once; the old copy is
        // storage and leaves the bank alone.
        set_bank(value);
      } else {
        old_control_1_ = value;
      }
      return true;
    case register_0f:
      register_0f_ = value;
      return true;
    default:
      return false;
  }
}

void Trident::set_bank(uint8_t written) {
  // The value is stored as written so that a read returns it, and bank() undoes the inversion.
  // Writing 07h gives 07h ^ 02h = bank 5, offset 50000h. The store has to come first because
  // bank() reads this field.
  new_control_1_ = written;
  select_banks(*core_, bank(), bank());
}

std::unique_ptr<VgaChipset> make_trident_chipset() { return std::make_unique<Trident>(); }

}  // namespace emupc

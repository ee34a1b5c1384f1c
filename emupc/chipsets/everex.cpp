/*
 * Builds one 64K bank, used for reads and writes alike, from two bits that live in different
 * registers. A write to either register ends in update_banks, which works the bank out afresh from
 * both, so the order of the writes does not matter. The INT 10h hook takes the board's own calls
 * and needs attach and attach_bios to have run first.
 */
#include "emupc/chipsets/everex.h"

#include "emupc/chipsets/support.h"
#include "emupc/chipsets/units.h"

namespace emupc {

namespace {
constexpr uint8_t bank_bit0 = 0x80;           // sequencer 08h
constexpr uint8_t bank_bit1_inverted = 0x20;  // miscellaneous output
constexpr uint8_t identify = 0x70;            // AH=70h: identification; AX=0070h: mode set

constexpr SvgaMode bios_modes[] = {
    {0x13, 640, 350, 256}, {0x14, 640, 400, 256}, {0x15, 512, 512, 256}, {0x30, 640, 480, 256},
    {0x31, 800, 600, 256}, {0x02, 800, 600, 16},  {0x20, 1024, 768, 16},
};

// CH of the identification: video memory in bits 6-7, 256K steps.
uint8_t memory_code(unsigned kb) { return uint8_t((kb / 256 - 1) << 6); }
}  // namespace

std::unique_ptr<VgaChipset> make_everex_chipset() { return std::make_unique<Everex>(); }

void Everex::attach(const Host& host) {
  core_ = &host.core;
  host.core.sequencer().set_extension(this);
}

bool Everex::int10_first(Regs& r) {
  if (r.ax == identify << 8) {
    r.al = identify;
    // The code is the count of 256K steps less one, in bits 6-7: 256K gives 00h and 512K gives
    // 40h.
    r.ch = memory_code(core_->memory_kb());
    r.dx = board_code;
    return true;
  }
  if (r.ax == identify) {
    services_->set_svga_mode(r.bl);
    return true;
  }
  // AH=00h with 14h is claimed here and sets nothing, while 13h passes on because it is also a
  // standard VGA mode.
  return standard_set_of_own_mode(r, svga_modes());
}

std::vector<SvgaMode> Everex::svga_modes() const {
  return modes_that_fit(bios_modes, core_->memory_kb());
}

void Everex::mode_set(uint8_t) {
  // Only bank bit 0 is cleared and the other control bits survive. Bank bit 1 comes from the
  // miscellaneous output, so the window is on bank 0 only if bit 5 is set there.
  control_ &= uint8_t(~bank_bit0);
  update_banks();
}

void Everex::misc_output_written(uint8_t) { update_banks(); }

bool Everex::write(uint8_t index, uint8_t value) {
  if (index != bank_index) return false;
  control_ = value;
  update_banks();
  return true;
}

std::optional<uint8_t> Everex::peek(uint8_t index) const {
  if (index == bank_index) return control_;
  return std::nullopt;
}

void Everex::update_banks() {
  // Sequencer 08h at 80h with miscellaneous output bit 5 clear gives 1 | 2 = bank 3, offset
  // 30000h.
  const unsigned bank =
      ((control_ & bank_bit0) ? 1u : 0u) | ((core_->misc_output() & bank_bit1_inverted) ? 0u : 2u);
  select_banks(*core_, bank, bank);
}

}  // namespace emupc

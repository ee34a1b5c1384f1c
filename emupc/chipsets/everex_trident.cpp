/*
 * Puts two INT 10h calls in front of the Trident unit, which still supplies the registers, the
 * banks and the mode list. The memory size is copied once in attach, so identification before that
 * would report the 256K code.
 */
#include "emupc/chipsets/everex_trident.h"

#include "emupc/chipsets/units.h"
#include "emupc/vga/core.h"

namespace emupc {

namespace {
constexpr uint16_t identify = 0x7000;
constexpr uint16_t set_mode = 0x0070;
constexpr uint8_t answer = 0x70;

uint8_t memory_field(unsigned kb) { return kb >= 1024 ? 0x80 : kb >= 512 ? 0x40 : 0x00; }
}  // namespace

void EverexTrident::attach(const Host& host) {
  Trident::attach(host);
  memory_kb_ = host.core.memory_kb();
}

bool EverexTrident::int10_first(Regs& r) {
  if (r.ax == identify) {
    r.al = answer;
    r.cl = memory_field(memory_kb_);
    r.ch = 0;
    r.dx = board_code_;
    return true;
  }
  if (r.ax == set_mode) {
    // BL goes on whole, bit 7 included. The call counts as handled even when no BIOS services are
    // attached, and then no mode is set.
    if (bios_) bios_->set_mode(r.bl);
    return true;
  }
  return false;
}

std::unique_ptr<VgaChipset> make_everex_trident_chipset() {
  return std::make_unique<EverexTrident>();
}

}  // namespace emupc

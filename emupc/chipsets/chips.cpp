/*
 * Puts a bank register behind two gates: setup mode opens the global enable port, whose top bit
 * then opens the index/data pair. The gates are tested on each access and keep the stored values
 * when closed, so leaving setup mode does not disable the extensions. The BIOS side answers an
 * identification call, and mode sets write the bank directly, past both gates.
 */
#include "emupc/chipsets/chips.h"

#include "emupc/chipsets/support.h"
#include "emupc/chipsets/units.h"

namespace emupc {

namespace {
constexpr uint8_t setup_mode = 0x10;          // 46E8h
constexpr uint8_t extensions_on = 0x80;       // 0103h
constexpr uint32_t bank_unit_bytes = 0x4000;  // extension register 10h counts 16K
constexpr uint8_t bios_identify = 0x5F;

constexpr SvgaMode bios_modes[] = {
    {0x78, 640, 400, 256}, {0x79, 640, 480, 256}, {0x7B, 800, 600, 256},
    {0x70, 800, 600, 16},  {0x72, 1024, 768, 16},
};
}  // namespace

std::unique_ptr<VgaChipset> make_chips_chipset() { return std::make_unique<Chips>(); }

void Chips::attach(const Host& host) {
  core_ = &host.core;
  host.bus.attach(setup_port, setup_port, *this, name());
  host.bus.attach(global_enable_port, global_enable_port, *this, name());
  host.bus.attach(index_port, data_port, *this, name());
}

bool Chips::int10_first(Regs& r) {
  // AL must be 00h as well; other AX values go on to the standard BIOS.
  if (r.ax != bios_identify << 8) return false;
  r.al = bios_identify;
  r.bl = revision;
  // 256K gives 0, 512K gives 1 and 1024K gives 3.
  r.bh = uint8_t(core_->memory_kb() / 256 - 1);
  return true;
}

std::vector<SvgaMode> Chips::svga_modes() const {
  return modes_that_fit(bios_modes, core_->memory_kb());
}

bool Chips::extensions_enabled() const { return global_enable_ & extensions_on; }

uint8_t Chips::in(uint16_t port) {
  switch (port) {
    case setup_port:
      return setup_;
    case global_enable_port:
      // Outside setup mode the value is hidden but still in force, as extensions_enabled() looks
      // only at global_enable_.
      return (setup_ & setup_mode) ? global_enable_ : floating_bus;
    case index_port:
      return extensions_enabled() ? index_ : floating_bus;
    default:
      return extensions_enabled() ? peek_extension(index_) : floating_bus;
  }
}

void Chips::out(uint16_t port, uint8_t value) {
  switch (port) {
    case setup_port:
      setup_ = value;
      return;
    case global_enable_port:
      if (setup_ & setup_mode) global_enable_ = value;
      return;
    case index_port:
      if (extensions_enabled()) index_ = value;
      return;
    default:
      // The index register accepts any value, so the data write has to check for the bank index
      // itself; other data is dropped.
      if (extensions_enabled() && index_ == bank_index) write_bank(value);
      return;
  }
}

void Chips::write_bank(uint8_t value) {
  bank_ = value;
  // Value 05h starts the window at 14000h, so it need not lie on a 64K boundary.
  select_banks(*core_, value, value, bank_unit_bytes);
}

}  // namespace emupc

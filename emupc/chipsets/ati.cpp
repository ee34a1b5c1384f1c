/*
 * Serves an index/data port pair in which one register is backed by storage, and converts its bank
 * field into a single bank for reads and writes. Port writes and mode sets both end in
 * write_bank_select(), which keeps the stored byte and the core's offsets in step.
 */
#include "emupc/chipsets/ati.h"

#include "emupc/chipsets/support.h"
#include "emupc/chipsets/units.h"

namespace emupc {

namespace {
constexpr uint8_t bank_bits = 0x1E;  // B2h bits 1-4

constexpr SvgaMode bios_modes[] = {
    {0x61, 640, 400, 256}, {0x62, 640, 480, 256}, {0x63, 800, 600, 256},
    {0x54, 800, 600, 16},  {0x65, 1024, 768, 16},
};
}  // namespace

std::unique_ptr<VgaChipset> make_ati_chipset() { return std::make_unique<Ati>(); }

bool Ati::holds_memory(unsigned kb) const { return kb == 256 || kb == 512 || kb == 1024; }

void Ati::attach(const Host& host) {
  core_ = &host.core;
  host.bus.attach(index_port, data_port, *this, name());
}

// "31" at offset 40h: the word 3133h in memory order.
std::vector<VgaChipset::RomBytes> Ati::rom_bytes() const { return {{0x0040, {'3', '1'}}}; }

std::vector<SvgaMode> Ati::svga_modes() const {
  return modes_that_fit(bios_modes, core_->memory_kb());
}

// Clears only the bank field, so the other stored bits survive a mode set: E5h becomes E1h.
void Ati::mode_set(uint8_t) { write_bank_select(uint8_t(bank_select_ & ~bank_bits)); }

uint8_t Ati::in(uint16_t port) {
  if (port == index_port) return index_;
  return peek_extension(index_);
}

void Ati::out(uint16_t port, uint8_t value) {
  if (port == index_port) {
    index_ = value;
  } else if (index_ == bank_index) {
    write_bank_select(value);
  }
}

void Ati::write_bank_select(uint8_t value) {
  bank_select_ = value;
  // The field starts at bit 1, so 06h selects bank 3.
  const unsigned bank = (value & bank_bits) >> 1;
  select_banks(*core_, bank, bank);
}

}  // namespace emupc

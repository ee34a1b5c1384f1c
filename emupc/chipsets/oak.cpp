/*
 * An index/data port pair behind which a single register, 0Dh, has storage; writing it places the
 * read and write banks separately. A data access uses the index last written, so the index has to
 * go out first. Bank writes and mode sets need the core pointer from attach.
 */
#include "emupc/chipsets/oak.h"

#include "emupc/chipsets/support.h"
#include "emupc/chipsets/units.h"

namespace emupc {

namespace {
constexpr uint8_t identification = 0x60;  // 3DEh bits 5-7: 011
constexpr uint8_t index_bits = 0x1F;

constexpr SvgaMode bios_modes[] = {
    {0x53, 640, 480, 256},
    {0x54, 800, 600, 256},
    {0x52, 800, 600, 16},
    {0x56, 1024, 768, 16},
};
}  // namespace

std::unique_ptr<VgaChipset> make_oak_chipset() { return std::make_unique<Oak>(); }

void Oak::attach(const Host& host) {
  core_ = &host.core;
  host.bus.attach(index_port, data_port, *this, name());
}

std::vector<SvgaMode> Oak::svga_modes() const {
  return modes_that_fit(bios_modes, core_->memory_kb());
}

uint8_t Oak::in(uint16_t port) {
  // The index was cut to five bits when written, so it cannot disturb the identification bits:
  // index 0Dh reads back as 6Dh.
  if (port == index_port) return identification | index_;
  return peek_extension(index_);
}

void Oak::out(uint16_t port, uint8_t value) {
  if (port == index_port) {
    index_ = value & index_bits;
  } else if (index_ == bank_index) {
    write_bank(value);
  }
}

void Oak::write_bank(uint8_t value) {
  bank_ = value;
  // A value of 21h reads from bank 2 and writes to bank 1.
  select_banks(*core_, value >> 4, value & 0x0F);
}

}  // namespace emupc

// Chips and Technologies: the BIOS answers INT 10h AX=5F00h with AL = 5Fh. The bank
// lies in extension register 10h, reached through 3D6h/3D7h once the setup sequence
// through the global enable port 46E8h has enabled the extensions.
#include "adapter/chipsets/chips.h"

#include "adapter/chipsets/unit.h"

namespace {

constexpr uint8_t bios_answer = 0x5F;

constexpr Port global_enable = port(0x46E8);
constexpr Port option_select = port(0x0103);
constexpr Port extensions = port(0x03D6);
constexpr uint16_t setup_mode = 0x001E;
constexpr uint16_t extensions_on = 0x0080;
constexpr uint16_t normal_mode = 0x000E;

// Extension register 10h:
//   xxxx xxxx  window offset, in 16K units
constexpr uint8_t bank_register = 0x10;
constexpr unsigned bank_shift = 2;  // 64K banks in 16K units
static_assert(banks_of_offset(bank_shift) == chips_banks);

}  // namespace

uint8_t chips_identify() {
  return chipset_bios_query(0x5F00).al == bios_answer ? format::chipset::chips : not_this_chipset;
}

void chips_select_bank(uint8_t b) {
  port_out16(global_enable, setup_mode);
  port_out16(option_select, extensions_on);
  port_out16(global_enable, normal_mode);
  vga::indexed_write(extensions, bank_register, uint8_t(b << bank_shift));
}

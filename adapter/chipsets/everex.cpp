// Everex: the BIOS answers INT 10h AX=7000h with AL = 70h and the board code in DX.
// Two board codes are Trident chips on an Everex board, and bank like Trident.
#include "adapter/chipsets/everex.h"

#include "adapter/chipsets/unit.h"

namespace {

constexpr uint8_t everex_answer = 0x70;
constexpr uint16_t board_code_bits = 0xFFF0;
constexpr uint16_t trident_boards[] = {0x6780, 0x2360};

// Sequencer register 08h:
//   x--- ----  bank bit 0
constexpr vga::Seq bank_low = vga::Seq(0x08);
constexpr uint8_t bank_low_bit = 0x80;
// Miscellaneous output, bit 5: bank bit 1, inverted.
constexpr uint8_t misc_bank_high = 0x20;

// The BIOS's own mode set: AX = 0070h, the mode number in BL.
constexpr uint16_t set_mode_call = 0x0070;

}  // namespace

uint8_t everex_identify() {
  const Regs& r = chipset_bios_query(0x7000);
  if (r.al != everex_answer) return not_this_chipset;
  const uint16_t board = r.dx & board_code_bits;
  for (uint16_t trident : trident_boards)
    if (board == trident) return format::chipset::trident;
  return format::chipset::everex;
}

void everex_select_bank(uint8_t b) {
  vga::seq_mask(bank_low, uint8_t(~bank_low_bit), (b & 1) ? bank_low_bit : 0);
  vga::misc_mask(uint8_t(~misc_bank_high), (b & 2) ? 0 : misc_bank_high);
}

void everex_set_mode(uint8_t mode) { chipset_bios_set_mode(set_mode_call, mode); }

// Video Seven: the BIOS answers INT 10h AX=6F00h with BX = 5637h ("V7"). A chip with
// the Video Seven extension registers but without that BIOS answer is taken for no
// super-VGA chipset at all, and no later test runs.
#include "adapter/chipsets/video_seven.h"

#include "adapter/chipsets/unit.h"

namespace {

constexpr uint16_t bios_answer = 0x5637;

// CRTC register 0Ch (start address high) and 1Fh, which on these chips reads as the
// identification value derived from it.
constexpr vga::Crtc start_high = vga::Crtc(0x0C);
constexpr vga::Crtc identification = vga::Crtc(0x1F);
// Sequencer register 06h: the extensions' lock. Written with the identification value
// it reads 01h (unlocked); with the value's nibbles exchanged, 00h (locked).
constexpr vga::Seq extensions_lock = vga::Seq(0x06);
constexpr uint8_t unlock = 0xEA;
constexpr uint8_t reads_locked = 0x00;
constexpr uint8_t reads_unlocked = 0x01;

// Sequencer register F9h:
//   ---- ---x  bank bit 0
constexpr vga::Seq bank_bit0 = vga::Seq(0xF9);
// Sequencer register F6h:
//   ---- xx--  bank bits 2 and 3 (write)
//   ---- --xx  bank bits 2 and 3 (read)
//   xxxx ----  other settings, kept
constexpr vga::Seq bank_bits23 = vga::Seq(0xF6);
constexpr uint8_t bits23 = 0x0C;
// Miscellaneous output, bit 5: bank bit 1.
constexpr uint8_t misc_bank_bit1 = 0x20;
// Bank bits 0-3, of the four registers above.
constexpr uint8_t bank_bits = 0x0F;
static_assert(banks_of_field(bank_bits) == video_seven_banks);

// The BIOS's own mode set: AX = 6F05h, the mode number in BL.
constexpr uint16_t set_mode_call = 0x6F05;

constexpr uint8_t swap_nibbles(uint8_t v) { return uint8_t(v << 4 | v >> 4); }

}  // namespace

uint8_t video_seven_bios_identify() {
  return chipset_bios_query(0x6F00).bx == bios_answer ? format::chipset::video_seven
                                                      : not_this_chipset;
}

uint8_t video_seven_registers_identify() {
  const vga::CrtcPort crtc = vga::colour_crtc;
  const uint8_t kept = vga::crtc_read(crtc, start_high);
  port_out8(vga::data_port(crtc), 0x00);
  const uint8_t v = vga::crtc_read(crtc, identification);

  vga::seq_write(extensions_lock, swap_nibbles(v));
  bool found = port_in8(vga::sequencer_data) == reads_locked;
  if (found) {
    vga::seq_write(extensions_lock, v);
    found = port_in8(vga::sequencer_data) == reads_unlocked;
  }
  vga::crtc_write(crtc, start_high, kept);
  return found ? format::chipset::none : not_this_chipset;
}

void video_seven_select_bank(uint8_t b) {
  b &= bank_bits;
  vga::seq_write(extensions_lock, unlock);
  vga::seq_write(bank_bit0, b & 0x01);
  const uint8_t high = b & bits23;
  vga::seq_mask(bank_bits23, 0xF0, uint8_t(high | high >> 2));
  vga::misc_mask(uint8_t(~misc_bank_bit1), (b & 0x02) ? misc_bank_bit1 : 0);
}

void video_seven_set_mode(uint8_t mode) { chipset_bios_set_mode(set_mode_call, mode); }

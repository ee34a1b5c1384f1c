// What the chipset units of adapter/chipsets/ share. Each unit holds its chip's
// identification test, bank routine (with the bank register's bit diagram), the banks
// that routine reaches and, where the chip's BIOS has a call of its own, its mode set;
// adapter/chipset_dispatch.h goes from a chipset id to them.
//
// An identification test returns the chipset id it found, 0 for "stop: no super-VGA
// chipset", or not_this_chipset to go on with the next test. A bank routine gets the
// bank number (a byte: no picture reaches bank 256) and is called with interrupts off.
#pragma once

#include <stdint.h>

#include "base/payload_format.h"
#include "platform/platform.h"
#include "platform/vga_registers.h"

constexpr uint8_t not_this_chipset = 0xFF;

// INT 10h with AX = `ax`, BX = 0, SI = 1, as the chipset BIOS queries are made; the
// registers as the BIOS left them, to be read before the next call.
const Regs& chipset_bios_query(uint16_t ax);

// INT 10h with AX = `ax` and BL = `mode`: a chipset BIOS's own call for its extended
// modes.
void chipset_bios_set_mode(uint16_t ax, uint8_t mode);

// How many 64K banks a bank field of contiguous bits reaches.
constexpr uint8_t banks_of_field(uint8_t field) {
  return uint8_t((field >> __builtin_ctz(field)) + 1);
}

// How many 64K banks an eight-bit window offset register reaches whose unit is 64K
// shifted right by `shift` (4K units: 4).
constexpr uint8_t banks_of_offset(unsigned shift) { return uint8_t((0xFF >> shift) + 1); }

// Proves that banks `a` and `b`, selected through `select`, reach two different bytes
// behind seg:off (patterns 1234h, then 4321h). Every byte is put back, bank b's first
// and bank a's last, so that a window without banking is left as it was; bank 0 is
// selected at the end. The routine is a template argument, a direct call.
template <void (*select)(uint8_t bank)>
bool two_bank_probe(uint8_t a, uint8_t b, uint16_t seg, uint16_t off) {
  constexpr uint16_t first_pattern = 0x1234, last_pattern = 0x4321;
  for (uint16_t pattern = first_pattern;; pattern = last_pattern) {
    select(a);
    const uint8_t old_a = far_read8(seg, off);
    far_write8(seg, off, uint8_t(pattern));
    select(b);
    const uint8_t old_b = far_read8(seg, off);
    far_write8(seg, off, uint8_t(pattern >> 8));
    select(a);
    uint16_t seen = far_read8(seg, off);
    select(b);
    seen = uint16_t(seen | far_read8(seg, off) << 8);
    select(b);
    far_write8(seg, off, old_b);
    select(a);
    far_write8(seg, off, old_a);
    select(0);
    if (seen != pattern) return false;
    if (pattern == last_pattern) return true;
  }
}

// A bank number twice in one byte, low nibble and high nibble: a read bank and a write
// bank of four bits each.
constexpr uint8_t bank_nibble = 0x0F;
constexpr uint8_t both_nibbles(uint8_t b) {
  return uint8_t((b & bank_nibble) << 4 | (b & bank_nibble));
}

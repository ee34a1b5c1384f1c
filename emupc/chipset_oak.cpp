/*
 * Decodes an index/data port pair whose bank register moves the CPU window; a mode set through INT
 * 10h returns it to bank 0.
 */
#include "emupc/chipset_oak.h"

#include "emupc/chipset_banks.h"

namespace emupc {

namespace {
constexpr uint8_t identification = 0x60;  // 3DEh bits 5-7: 011
constexpr uint8_t index_bits = 0x1F;
}  // namespace

void OakChipset::attach(const Host& host) {
  core_ = &host.core;
  host.bus.attach(index_port, data_port, *this, name());
}

void OakChipset::int10_after(const Regs& in, Regs&) {
  if (in.ah == 0x00) write_bank(0);
}

uint8_t OakChipset::in(uint16_t port) {
  if (port == index_port) return identification | index_;
  return peek_extension(index_);
}

void OakChipset::out(uint16_t port, uint8_t value) {
  if (port == index_port) {
    // Masking keeps the index clear of the identification bits that in() merges: writing F1h
    // stores 11h and reads back 71h.
    index_ = value & index_bits;
  } else if (index_ == bank_index) {
    write_bank(value);
  }
}

void OakChipset::write_bank(uint8_t value) {
  bank_ = value;
  select_banks(*core_, value >> 4, value & 0x0F);
}

}  // namespace emupc

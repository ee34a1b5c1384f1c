/*
 * Stores CRTC register writes and decodes the raw bytes into line counts and memory addresses.
 * Values wider than eight bits are put together from their own register and the overflow register,
 * whose bit 9 parts count on a VGA only.
 */
#include "emupc/vga/crtc.h"

namespace emupc {

void VgaCrtc::write_data(uint8_t value) {
  if (index_ >= register_count) return write_beyond(index_, value);
  // The protection covers the whole overflow register, its line compare bit too, as
  // DOSBox has it (IBM's VGA leaves that one bit writable).
  if (write_protected() && index_ <= overflow_index) return;
  // The protect bit sits in register 11h, above the protected range, so software can still clear
  // it.
  regs_[index_] = value;
}

uint8_t VgaCrtc::read_data() {
  if (index_ >= register_count) return extension_ ? read_beyond(index_) : 0x00;
  return regs_[index_];
}

unsigned VgaCrtc::horizontal_total() const {
  return regs_[horizontal_total_index] + (is_vga() ? 5u : 2u);
}

unsigned VgaCrtc::vertical_total() const {
  const uint8_t o = regs_[overflow_index];
  unsigned v = regs_[vertical_total_index] | (o & 0x01) << 8;
  // Bit 5 moves up to bit 9. With 0Bh in 06h and 3Eh in 07h, a VGA gets 11 + 512 + 2 = 525 lines.
  if (is_vga()) v |= unsigned(o & 0x20) << 4;
  return v + (is_vga() ? 2u : 1u);
}

unsigned VgaCrtc::vertical_display() const {
  const uint8_t o = regs_[overflow_index];
  unsigned v = regs_[display_end_index] | unsigned(o & 0x02) << 7;
  if (is_vga()) v |= unsigned(o & 0x40) << 3;
  return v + 1;
}

unsigned VgaCrtc::retrace_start() const {
  const uint8_t o = regs_[overflow_index];
  unsigned v = regs_[retrace_start_index] | unsigned(o & 0x04) << 6;
  if (is_vga()) v |= unsigned(o & 0x80) << 2;
  return v;
}

unsigned VgaCrtc::retrace_lines() const {
  // Only the low four bits of the end are known, so the difference is taken modulo 16: start 490
  // and end Ch give 2 lines. Equal low bits mean a full 16, not 0.
  const unsigned n = (regs_[retrace_end_index] - retrace_start()) & 0x0F;
  return n ? n : 16;
}

uint32_t VgaCrtc::memory_address(uint32_t count, unsigned row_scan) const {
  const uint8_t mode = regs_[mode_control_index];
  uint32_t a = count & 0xFFFF;
  if (doubleword_mode()) {
    a = (a << 2) | ((a >> 14) & 0x03);  // address bits 14 and 15 come round to 0 and 1
  } else if (!byte_mode()) {
    // With the bit 13 choice, count 2000h gives 4001h.
    a = (a << 1) | ((a >> ((mode & 0x20) ? 15 : 13)) & 0x01);
  }
  if (!(mode & 0x01)) a = (a & ~(1u << 13)) | (row_scan & 1u) << 13;
  if (!(mode & 0x02)) a = (a & ~(1u << 14)) | ((row_scan >> 1) & 1u) << 14;
  return a & 0xFFFF;
}

}  // namespace emupc

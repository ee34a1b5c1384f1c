// The graphics controller (3CEh index, 3CFh data): what CPU reads and writes of video
// memory do on their way between the processor, the four latches and the planes, and
// where video memory appears in the address space.
//
//   00h set/reset          ---- xxxx  the value write modes 0 and 3 put into each plane
//   01h enable set/reset   ---- xxxx  planes that take set/reset in write mode 0
//   02h colour compare     ---- xxxx  the colour read mode 1 looks for
//   03h data rotate        ---x x---  function: 0 replace, 1 AND, 2 OR, 3 XOR latch
//                          ---- -xxx  rotate count: CPU data rotated right first
//   04h read map select    ---- --xx  the plane read mode 0 returns
//   05h mode               -x-- ----  256-colour shift register (VGA)
//                          --x- ----  shift register interleave (CGA 4-colour modes)
//                          ---x ----  host odd/even: reads take the plane from bit 0
//                          ---- x---  read mode 1 (colour compare)
//                          ---- --xx  write mode 0-3 (3 on a VGA only)
//   06h miscellaneous      ---- xx--  memory map: 0 A0000h 128K, 1 A0000h 64K,
//                                     2 B0000h 32K, 3 B8000h 32K
//                          ---- --x-  chain odd/even
//                          ---- ---x  graphics (0: text)
//   07h colour don't care  ---- xxxx  planes that read mode 1 compares
//   08h bit mask           xxxx xxxx  bits that writes change; the rest keep the latch
#pragma once

#include <cstdint>

#include "emupc/vga/register_file.h"

namespace emupc {

class VgaGraphicsController : public VgaRegisterFile<9> {
 public:
  static constexpr uint8_t set_reset_index = 0x00;
  static constexpr uint8_t enable_set_reset_index = 0x01;
  static constexpr uint8_t colour_compare_index = 0x02;
  static constexpr uint8_t data_rotate_index = 0x03;
  static constexpr uint8_t read_map_select_index = 0x04;
  static constexpr uint8_t mode_index = 0x05;
  static constexpr uint8_t misc_index = 0x06;
  static constexpr uint8_t colour_dont_care_index = 0x07;
  static constexpr uint8_t bit_mask_index = 0x08;

  using VgaRegisterFile::VgaRegisterFile;

  void write_data(uint8_t value);
  uint8_t read_data();

  uint8_t set_reset() const { return regs_[set_reset_index] & 0x0F; }
  uint8_t enable_set_reset() const { return regs_[enable_set_reset_index] & 0x0F; }
  uint8_t colour_compare() const { return regs_[colour_compare_index] & 0x0F; }
  unsigned rotate_count() const { return regs_[data_rotate_index] & 0x07; }
  unsigned logical_function() const { return (regs_[data_rotate_index] >> 3) & 0x03; }
  unsigned read_map() const { return regs_[read_map_select_index] & 0x03; }
  unsigned write_mode() const { return regs_[mode_index] & 0x03; }
  unsigned read_mode() const { return (regs_[mode_index] >> 3) & 0x01; }
  bool host_odd_even() const { return regs_[mode_index] & 0x10; }
  bool interleaved_shift() const { return regs_[mode_index] & 0x20; }
  bool shift_256() const { return is_vga() && (regs_[mode_index] & 0x40); }
  bool graphics() const { return regs_[misc_index] & 0x01; }
  unsigned memory_map() const { return (regs_[misc_index] >> 2) & 0x03; }
  uint8_t colour_dont_care() const { return regs_[colour_dont_care_index] & 0x0F; }
  uint8_t bit_mask() const { return regs_[bit_mask_index]; }

  // The window of the address space that the memory map decodes: [first, end), asked at
  // every CPU access to video memory.
  static constexpr uint32_t window_starts[4] = {0xA0000, 0xA0000, 0xB0000, 0xB8000};
  static constexpr uint32_t window_sizes[4] = {0x20000, 0x10000, 0x8000, 0x8000};
  uint32_t window_first() const { return window_starts[memory_map()]; }
  uint32_t window_end() const { return window_first() + window_sizes[memory_map()]; }
};

}  // namespace emupc

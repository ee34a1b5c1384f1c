// The sequencer (3C4h index, 3C5h data): memory plane selection for CPU writes, the
// character clock, and the screen-off switch.
//
//   00h reset           ---- --x-  synchronous reset when 0: the sequencer stops
//                       ---- ---x  asynchronous reset when 0
//   01h clocking mode   --x- ----  screen off: video memory is not shown (VGA; on an
//                                  EGA bit 5 is unused)
//                       ---x ----  shift load by 4 (VGA)
//                       ---- x---  dot clock halved (40-column and 320-pixel modes)
//                       ---- -x--  shift load by 2
//                       ---- ---x  8-dot characters (0: 9 dots)
//   02h map mask        ---- xxxx  planes that CPU writes reach
//   03h character map   --xx xxxx  text font selection
//   04h memory mode     ---- x---  chain 4: address bits 0-1 select the plane (VGA)
//                       ---- -x--  sequential addressing when 1; when 0 (odd/even)
//                                  even addresses write planes 0 and 2, odd ones 1 and 3
//                       ---- --x-  extended memory: more than 64K present
//                       ---- ---x  alphanumeric (EGA; on a VGA unused)
#pragma once

#include "emupc/vga/register_file.h"

namespace emupc {

class VgaSequencer : public VgaRegisterFile<5> {
 public:
  static constexpr uint8_t reset = 0x00;
  static constexpr uint8_t clocking_mode = 0x01;
  static constexpr uint8_t map_mask_index = 0x02;
  static constexpr uint8_t character_map = 0x03;
  static constexpr uint8_t memory_mode = 0x04;

  using VgaRegisterFile::VgaRegisterFile;

  void write_data(uint8_t value);
  uint8_t read_data();

  bool running() const { return (regs_[reset] & 0x03) == 0x03; }
  bool screen_off() const { return is_vga() && (regs_[clocking_mode] & 0x20); }
  bool dot_clock_halved() const { return regs_[clocking_mode] & 0x08; }
  unsigned character_width() const { return (regs_[clocking_mode] & 0x01) ? 8 : 9; }
  uint8_t map_mask() const { return regs_[map_mask_index] & 0x0F; }
  bool chain4() const { return is_vga() && (regs_[memory_mode] & 0x08); }
  bool odd_even_writes() const { return !(regs_[memory_mode] & 0x04); }
};

}  // namespace emupc

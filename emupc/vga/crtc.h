// The CRT controller (index at 3B4h or 3D4h, data one above, as the miscellaneous
// output register selects): the timing of the picture on the monitor, where in video
// memory it starts and how memory addresses advance, and the text cursor.
//
//   00h horizontal total        character clocks per line, less 5 (VGA) or 2 (EGA)
//   01h horizontal display end  displayed characters per line, less 1
//   06h vertical total          scan lines per frame, less 2 (VGA) or 1 (EGA); bits
//                               8 and 9 in 07h
//   07h overflow                x--- ----  vertical retrace start bit 9 (VGA)
//                               -x-- ----  vertical display end bit 9 (VGA)
//                               --x- ----  vertical total bit 9 (VGA)
//                               ---x ----  line compare bit 8
//                               ---- x---  vertical blank start bit 8
//                               ---- -x--  vertical retrace start bit 8
//                               ---- --x-  vertical display end bit 8
//                               ---- ---x  vertical total bit 8
//   09h maximum scan line       x--- ----  each scan line shown twice (VGA)
//                               ---x xxxx  scan lines per character row, less 1
//   0Ah cursor start            --x- ----  cursor off (VGA); ---x xxxx first line
//   0Bh cursor end              ---x xxxx  last line
//   0Ch/0Dh start address       where the picture begins, high byte first
//   0Eh/0Fh cursor location
//   10h vertical retrace start  the scan line it begins on (bits 8, 9 in 07h)
//   11h vertical retrace end    x--- ----  registers 00h-07h write-protected (VGA)
//                               ---- xxxx  retrace ends when the line counter's low
//                                          four bits reach this
//   12h vertical display end    displayed scan lines, less 1 (bits 8, 9 in 07h)
//   13h offset                  memory address step per character row line, in
//                               words (twice this in address counts)
//   14h underline location      -x-- ----  doubleword addressing (VGA)
//   17h mode control            x--- ----  sync enable (0: the CRTC is held in reset)
//                               -x-- ----  byte addressing (0: word addressing)
//                               --x- ----  in word mode, bit 15 (1) or 13 (0) of the
//                                          address counter goes to memory address 0
//                               ---- --x-  0: row scan bit 1 replaces address bit 14
//                               ---- ---x  0: row scan bit 0 replaces address bit 13
//
// An IBM EGA reads back only 0Ch-0Fh (start address and cursor location) and the light
// pen latch at 10h-11h. DOSBox's EGA reads every register back as written, and the
// index register too, as a VGA does; the emulation follows DOSBox there, so both
// generations read the CRTC alike (00h for an index it does not decode).
#pragma once

#include <cstdint>

#include "emupc/vga/register_file.h"

namespace emupc {

class VgaCrtc : public VgaRegisterFile<0x19> {
 public:
  static constexpr uint8_t horizontal_total_index = 0x00;
  static constexpr uint8_t horizontal_display_end_index = 0x01;
  static constexpr uint8_t vertical_total_index = 0x06;
  static constexpr uint8_t overflow_index = 0x07;
  static constexpr uint8_t max_scan_line_index = 0x09;
  static constexpr uint8_t cursor_start_index = 0x0A;
  static constexpr uint8_t cursor_end_index = 0x0B;
  static constexpr uint8_t start_high_index = 0x0C;
  static constexpr uint8_t start_low_index = 0x0D;
  static constexpr uint8_t cursor_high_index = 0x0E;
  static constexpr uint8_t cursor_low_index = 0x0F;
  static constexpr uint8_t retrace_start_index = 0x10;
  static constexpr uint8_t retrace_end_index = 0x11;
  static constexpr uint8_t display_end_index = 0x12;
  static constexpr uint8_t offset_index = 0x13;
  static constexpr uint8_t underline_index = 0x14;
  static constexpr uint8_t mode_control_index = 0x17;

  using VgaRegisterFile::VgaRegisterFile;

  uint8_t read_index() const { return index_; }
  void write_data(uint8_t value);
  uint8_t read_data();

  bool write_protected() const { return is_vga() && (regs_[retrace_end_index] & 0x80); }

  // Decoded timing, in character clocks and scan lines.
  unsigned horizontal_total() const;
  unsigned horizontal_display() const { return regs_[horizontal_display_end_index] + 1u; }
  unsigned vertical_total() const;
  unsigned vertical_display() const;
  unsigned retrace_start() const;
  unsigned retrace_lines() const;  // 1 to 16
  unsigned scan_lines_per_row() const { return (regs_[max_scan_line_index] & 0x1F) + 1u; }
  bool double_scan() const { return is_vga() && (regs_[max_scan_line_index] & 0x80); }
  bool sync_enabled() const { return regs_[mode_control_index] & 0x80; }

  // Addressing.
  uint16_t start_address() const {
    return uint16_t(regs_[start_high_index] << 8 | regs_[start_low_index]);
  }
  uint16_t cursor_location() const {
    return uint16_t(regs_[cursor_high_index] << 8 | regs_[cursor_low_index]);
  }
  unsigned row_offset() const { return 2u * regs_[offset_index]; }  // in address counts
  bool byte_mode() const { return regs_[mode_control_index] & 0x40; }
  bool doubleword_mode() const { return is_vga() && (regs_[underline_index] & 0x40); }
  // The memory address the CRTC puts out for an address count on a scan line.
  uint32_t memory_address(uint32_t count, unsigned row_scan) const;

  // The text cursor.
  unsigned cursor_first_line() const { return regs_[cursor_start_index] & 0x1F; }
  unsigned cursor_last_line() const { return regs_[cursor_end_index] & 0x1F; }
  bool cursor_disabled() const { return is_vga() && (regs_[cursor_start_index] & 0x20); }
};

}  // namespace emupc

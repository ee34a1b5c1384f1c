// The Tseng Labs chips. Both place the CPU window through the segment select register
// at 3CDh; a program tells them apart by CRTC 33h, which only the ET4000 has.
#pragma once

#include <array>
#include <optional>

#include "emupc/chipsets/chipset.h"
#include "emupc/io_bus.h"
#include "emupc/vga/extension.h"

namespace emupc {

// Tseng Labs ET3000, with 256K or 512K of video memory.
//
//   3CDh        segment select      xx-- ----  segment configuration: 00 128K
//                                              segments, 01 64K segments, 1x none
//                                              (both banks 0)
//                                   --xx x---  read segment
//                                   ---- -xxx  write segment
//   CRTC 23h-25h                    extended start, RAS/CAS and overflow: held and
//                                   read back; their effect on the picture is not
//                                   modelled
//
// Every bit of the segment select register reads back as written. DOSBox's ET3000
// reads AAh back as 2Ah there, so that it fails the Tseng Labs test and comes out as
// no super-VGA chipset; its ET3000 maps 8 banks, as this one does. The chip has no
// CRTC register 33h (an ET4000's) and no key. Three segment bits reach 512K in 64K
// segments, banks 0 to 7; there is no register for more, so a 1024x768 256-colour
// picture's banks 8 to 11 land on 0 to 3.
//
// The BIOS's modes: 256 colours 7Dh 512x512, 2Dh 640x350, 2Eh 640x480, 2Fh 720x540,
// 30h 800x600, 38h 1024x768 (768K, more than the chip holds); 16 colours 29h 800x600,
// 37h 1024x768. Every mode set leaves segment select at 40h: 64K segments, bank 0.
class Et3000 : public VgaChipset, public IoDevice {
 public:
  static constexpr uint16_t segment_select_port = 0x3CD;
  static constexpr uint8_t segments_64k = 0x40;

  Et3000();

  const char* name() const override { return "Tseng Labs ET3000"; }
  bool holds_memory(unsigned kb) const override { return kb == 256 || kb == 512; }
  void attach(const Host& host) override;
  std::vector<SvgaMode> svga_modes() const override;
  void mode_set(uint8_t) override { select_segments(segments_64k); }

  uint8_t in(uint16_t) override { return segment_select_; }
  void out(uint16_t, uint8_t value) override { select_segments(value); }

  uint8_t segment_select() const { return segment_select_; }

 private:
  void select_segments(uint8_t value);

  VgaCore* core_ = nullptr;
  ExtensionFunctions crtc_extension_;
  uint8_t segment_select_ = 0;
  std::array<uint8_t, 3> crtc_{};  // 23h-25h
};

// Tseng Labs ET4000, with 256K, 512K or 1M of video memory.
//
//   3CDh        segment select      xxxx ----  read bank, 64K each
//                                   ---- xxxx  write bank, 64K each
//   CRTC 33h    extended start      ---- xx--  cursor address bits 16-17
//                                   ---- --xx  start address bits 16-17
//   CRTC 34h-37h, 3Fh               compatibility, overflow and system configuration:
//                                   held and read back; their effect on the picture
//                                   is not modelled
//   3BFh        Hercules compatibility (write only)   the key: 03h here, then A0h to
//   3D8h/3B8h   display mode control (write only)     the mode control port of the
//                                   CRTC's address, opens CRTC 34h-37h and 3Fh; any
//                                   other write to either port closes them again
//
// Segment select and CRTC 33h answer without the key: a program tells the ET4000 from
// the ET3000 by CRTC 33h before it turns the key, and DOSBox's ET4000 comes out as an
// ET4000 that way (it also maps 16 distinct banks, as this one does with 1M). A closed
// register is not decoded: it reads 00h as on a plain VGA, and writes are lost.
//
// The BIOS's modes: 256 colours 2Dh 640x350, 2Eh 640x480, 2Fh 640x400, 30h 800x600,
// 38h 1024x768 (768K: a card with less folds its banks onto what it has); 16 colours
// 29h 800x600, 37h 1024x768. Every mode set leaves both banks at 0.
class Et4000 : public VgaChipset, public IoDevice {
 public:
  static constexpr uint16_t segment_select_port = 0x3CD;
  static constexpr uint16_t hercules_port = 0x3BF;
  static constexpr uint16_t colour_mode_port = 0x3D8;
  static constexpr uint16_t mono_mode_port = 0x3B8;
  static constexpr uint8_t key_hercules = 0x03;
  static constexpr uint8_t key_mode = 0xA0;
  static constexpr uint8_t extended_start_index = 0x33;

  Et4000();

  const char* name() const override { return "Tseng Labs ET4000"; }
  bool holds_memory(unsigned kb) const override { return kb == 256 || kb == 512 || kb == 1024; }
  void attach(const Host& host) override;
  std::vector<SvgaMode> svga_modes() const override;
  void mode_set(uint8_t) override { select_segments(0x00); }

  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;

  bool key_open() const { return hercules_ == key_hercules && mode_control_ == key_mode; }
  uint8_t segment_select() const { return segment_select_; }

 private:
  std::optional<uint8_t> crtc_read(uint8_t index) const;
  bool crtc_write(uint8_t index, uint8_t value);
  void select_segments(uint8_t value);

  VgaCore* core_ = nullptr;
  ExtensionFunctions crtc_extension_;
  uint8_t segment_select_ = 0;
  uint8_t hercules_ = 0;
  uint8_t mode_control_ = 0;
  uint8_t extended_start_ = 0;
  std::array<uint8_t, 0x40> crtc_{};  // 34h-37h and 3Fh are used
};

}  // namespace emupc

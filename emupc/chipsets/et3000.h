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
#pragma once

#include <array>
#include <optional>

#include "emupc/chipsets/chipset.h"
#include "emupc/io_bus.h"
#include "emupc/vga/extension.h"

namespace emupc {

class Et3000 : public VgaChipset, public IoDevice {
 public:
  static constexpr uint16_t segment_select_port = 0x3CD;
  static constexpr uint8_t segments_64k = 0x40;

  Et3000();

  const char* name() const override { return "Tseng Labs ET3000"; }
  bool holds_memory(unsigned kb) const override { return kb == 256 || kb == 512; }
  void attach(const Host& host) override;
  std::vector<RomBytes> rom_bytes() const override { return {}; }
  bool int10_first(Regs&) override { return false; }
  void int10_after(const Regs&, Regs&) override {}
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

}  // namespace emupc

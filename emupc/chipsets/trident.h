// Trident TVGA 8900, with 256K, 512K or 1M of video memory. Its registers are indexes
// 0Bh-0Fh of the sequencer, two of them in two sets, old and new:
//
//   0Bh hardware version   read: the chip's version (8900: 04h), and the new set of
//                          0Dh and 0Eh is selected; write: the old set is selected
//   0Ch power-up mode      held and read back
//   0Dh mode control 2     held (old and new one each); effect not modelled
//   0Eh mode control 1     new set: ---- xxxx  bank, 64K, for reads and writes; bit 1
//                                   is stored inverted, so writing the bank XOR 02h
//                                   selects it, and a read gives the written value
//                          old set: held; no effect on the bank
//   0Fh                    held and read back
//
// The graphics controller's standard register 06h picks the window, as on any VGA
// (bit 2 set: 64K at A0000h). Four bank bits reach 1M. The CPU window of a 16-colour
// mode is 128K at A0000h, enough for 1024x768's 98304-byte planes.
//
// The BIOS's modes: 256 colours 5Ch 640x400, 5Dh 640x480, 5Eh 800x600; 16 colours 5Bh
// 800x600, 5Fh 1024x768. Every mode set leaves the new set selected and bank 0.
#pragma once

#include <array>
#include <optional>

#include "emupc/chipsets/chipset.h"
#include "emupc/vga/extension.h"

namespace emupc {

class Trident : public VgaChipset {
 public:
  static constexpr uint8_t version_index = 0x0B;
  static constexpr uint8_t mode_control_1 = 0x0E;
  static constexpr uint8_t version_8900 = 0x04;
  static constexpr uint8_t bank_inversion = 0x02;

  Trident();

  const char* name() const override { return "Trident"; }
  bool holds_memory(unsigned kb) const override { return kb == 256 || kb == 512 || kb == 1024; }
  void attach(const Host& host) override;
  std::vector<SvgaMode> svga_modes() const override;
  void mode_set(uint8_t) override;

  bool new_set() const { return new_set_; }
  unsigned bank() const { return (new_control_1_ ^ bank_inversion) & 0x0F; }

 private:
  std::optional<uint8_t> read(uint8_t index, bool side_effects);
  bool write(uint8_t index, uint8_t value);
  void set_bank(uint8_t written);

  VgaCore* core_ = nullptr;
  ExtensionFunctions extension_;
  bool new_set_ = true;
  uint8_t new_control_1_ = bank_inversion;  // bank 0
  uint8_t old_control_1_ = 0;
  uint8_t new_control_2_ = 0, old_control_2_ = 0;
  uint8_t power_up_ = 0, register_0f_ = 0;
};

}  // namespace emupc

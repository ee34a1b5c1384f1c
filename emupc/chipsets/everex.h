// The Everex chipset. Its BIOS answers INT 10h AX=7000h with AL = 70h, the board code
// in DX (its low four bits are the board's revision) and the video memory in CH, and
// sets the card's own modes through AX=0070h with the mode number in BL: those
// numbers are the BIOS's own and overlap the standard ones (its 13h is 640x350 in 256
// colours), so AH=00h never sets them.
//
// Two bits place the 64K bank behind the CPU window, for reads and writes alike:
//
//   sequencer 08h           x--- ----  bank bit 0
//                           -xxx xxxx  other controls, kept as written
//   miscellaneous output    --x- ----  bank bit 1, inverted: the VGA's own modes set
//                                      the odd/even page bit and so stay in bank 0
//
// The chip has no third bank bit: the window reaches the first 256K of video memory
// and no more, while its 640x480 and 800x600 256-colour modes show more than that.
// Every mode set of the BIOS puts the window back on bank 0.
//
// The BIOS's own modes, set through AX=0070h only (AH=00h sets the standard mode of
// the number, or nothing):
//   13h 640x350, 14h 640x400, 15h 512x512, 30h 640x480, 31h 800x600 in 256 colours;
//   02h 800x600, 20h 1024x768 in 16 colours.
#pragma once

#include <cstdint>

#include "emupc/chipsets/chipset.h"
#include "emupc/vga/types.h"

namespace emupc {

class Everex : public VgaChipset, public ExtensionRegisters {
 public:
  static constexpr uint8_t bank_index = 0x08;  // sequencer
  static constexpr uint16_t board_code = 0x6730;

  const char* name() const override { return "Everex"; }
  bool holds_memory(unsigned kb) const override { return kb == 256 || kb == 512; }
  void attach(const Host& host) override;
  bool int10_first(Regs& r) override;
  std::vector<SvgaMode> svga_modes() const override;
  void attach_bios(VideoBiosServices& services) override { services_ = &services; }
  void mode_set(uint8_t mode) override;
  void misc_output_written(uint8_t value) override;

  // Sequencer indexes beyond the VGA's.
  std::optional<uint8_t> read(uint8_t index) override { return peek(index); }
  bool write(uint8_t index, uint8_t value) override;
  std::optional<uint8_t> peek(uint8_t index) const override;

 private:
  void update_banks();

  VgaCore* core_ = nullptr;
  VideoBiosServices* services_ = nullptr;
  uint8_t control_ = 0;  // sequencer 08h
};

}  // namespace emupc

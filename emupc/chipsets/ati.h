// The ATI chipset. Its BIOS marks the video ROM with the characters "31" at
// C000:0040, and its extended registers sit behind an index/data pair of their own:
//
//   01CEh  extended register index (reads back as written)
//   01CFh  extended register data
//
//   B2h bank select   ---x xxx-  the 64K bank of video memory behind the CPU window,
//                                for reads and writes alike
//                     xxx- ---x  kept as written (the dual-bank controls, which the
//                                emulation does not model)
//
// Other extended indexes are not decoded: writes are lost and reads give 00h. Every
// mode set of the BIOS puts the window back on bank 0.
//
// The BIOS's super-VGA modes, set through INT 10h AH=00h:
//   61h 640x400, 62h 640x480, 63h 800x600 in 256 colours;
//   54h 800x600, 65h 1024x768 in 16 colours.
#pragma once

#include <cstdint>

#include "emupc/chipsets/chipset.h"
#include "emupc/io_bus.h"

namespace emupc {

class Ati : public VgaChipset, public IoDevice {
 public:
  static constexpr uint16_t index_port = 0x01CE;
  static constexpr uint16_t data_port = 0x01CF;
  static constexpr uint8_t bank_index = 0xB2;

  const char* name() const override { return "ATI"; }
  bool holds_memory(unsigned kb) const override;
  void attach(const Host& host) override;
  std::vector<RomBytes> rom_bytes() const override;
  std::vector<SvgaMode> svga_modes() const override;
  void mode_set(uint8_t mode) override;

  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;

  // The extended register, as a read would give it.
  uint8_t peek_extension(uint8_t index) const { return index == bank_index ? bank_select_ : 0; }

 private:
  void write_bank_select(uint8_t value);

  VgaCore* core_ = nullptr;
  uint8_t index_ = 0;
  uint8_t bank_select_ = 0;
};

}  // namespace emupc

// The Chips and Technologies chipset. Its BIOS answers INT 10h AX=5F00h with
// AL = 5Fh (BL: the chip's revision, BH: the video memory in 256K steps less one). Its
// extension registers are reached through a setup sequence:
//
//   46E8h setup control     ---x ----  setup mode: the global enable at 0103h answers
//                           ---- x---  video enabled (the emulation shows the
//                                      picture either way)
//   0103h global enable     x--- ----  extension registers decoded at 3D6h/3D7h
//                           (written in setup mode only; reads FFh outside it)
//   3D6h/3D7h               extension register index (reads back) and data
//
//   10h bank                xxxx xxxx  where the CPU window starts in video memory,
//                                      in 16K units, for reads and writes alike
//
// Other extension indexes are not decoded: writes are lost and reads give 00h. Every
// mode set of the BIOS puts 10h to 0.
//
// The BIOS's super-VGA modes, set through INT 10h AH=00h:
//   78h 640x400, 79h 640x480, 7Bh 800x600 in 256 colours;
//   70h 800x600, 72h 1024x768 in 16 colours.
#pragma once

#include <cstdint>

#include "emupc/chipsets/chipset.h"
#include "emupc/io_bus.h"

namespace emupc {

class Chips : public VgaChipset, public IoDevice {
 public:
  static constexpr uint16_t setup_port = 0x46E8;
  static constexpr uint16_t global_enable_port = 0x0103;
  static constexpr uint16_t index_port = 0x03D6;
  static constexpr uint16_t data_port = 0x03D7;
  static constexpr uint8_t bank_index = 0x10;
  static constexpr uint8_t revision = 0x01;

  const char* name() const override { return "Chips and Technologies"; }
  bool holds_memory(unsigned kb) const override { return kb == 256 || kb == 512 || kb == 1024; }
  void attach(const Host& host) override;
  bool int10_first(Regs& r) override;
  std::vector<SvgaMode> svga_modes() const override;
  void mode_set(uint8_t) override { write_bank(0); }

  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;

  bool extensions_enabled() const;
  uint8_t peek_extension(uint8_t index) const { return index == bank_index ? bank_ : 0; }

 private:
  void write_bank(uint8_t value);

  VgaCore* core_ = nullptr;
  uint8_t setup_ = 0x08;  // video enabled, not in setup mode
  uint8_t global_enable_ = 0;
  uint8_t index_ = 0;
  uint8_t bank_ = 0;
};

}  // namespace emupc

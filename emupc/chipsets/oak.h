// The Oak chipset. Its extension registers sit behind an index/data pair of its own:
//
//   3DEh index              xxx- ----  reads 011: the chip's identification
//                           ---x xxxx  the index, as written
//   3DFh data
//
//   0Dh bank select         xxxx ----  64K bank for CPU reads
//                           ---- xxxx  64K bank for CPU writes
//
// Other indexes are not decoded: writes are lost and reads give 00h. Every mode set of
// the BIOS puts 0Dh to 0; the index stays where it was.
//
// The BIOS's super-VGA modes, set through INT 10h AH=00h:
//   53h 640x480, 54h 800x600 in 256 colours;
//   52h 800x600, 56h 1024x768 in 16 colours.
#pragma once

#include <cstdint>

#include "emupc/chipsets/chipset.h"
#include "emupc/io_bus.h"

namespace emupc {

class Oak : public VgaChipset, public IoDevice {
 public:
  static constexpr uint16_t index_port = 0x3DE;
  static constexpr uint16_t data_port = 0x3DF;
  static constexpr uint8_t bank_index = 0x0D;

  const char* name() const override { return "Oak"; }
  bool holds_memory(unsigned kb) const override { return kb == 256 || kb == 512; }
  void attach(const Host& host) override;
  std::vector<SvgaMode> svga_modes() const override;
  void mode_set(uint8_t) override { write_bank(0); }

  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;

  uint8_t peek_extension(uint8_t index) const { return index == bank_index ? bank_ : 0; }

 private:
  void write_bank(uint8_t value);

  VgaCore* core_ = nullptr;
  uint8_t index_ = 0;
  uint8_t bank_ = 0;
};

}  // namespace emupc

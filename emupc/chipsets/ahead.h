// The Ahead chips, A and B. What they share: the extended enable register at graphics-
// controller index 0Fh, which reads back with the chip's revision in bit 0, and the
// BIOS's super-VGA modes, set through INT 10h AH=00h:
//   60h 640x400, 61h 640x480, 62h 800x600 in 256 colours;
//   71h 800x600, 74h 1024x768 in 16 colours.
#pragma once

#include <cstdint>

#include "emupc/chipsets/chipset.h"
#include "emupc/io_bus.h"
#include "emupc/vga/types.h"

namespace emupc {

namespace ahead {

constexpr uint8_t enable_index = 0x0F;  // graphics controller
constexpr uint8_t enable_value = 0x20;

// What a read of the enable register gives.
constexpr uint8_t enable_read(uint8_t written, uint8_t revision) {
  return uint8_t((written & 0xFE) | revision);
}

constexpr SvgaMode bios_modes[] = {
    {0x60, 640, 400, 256}, {0x61, 640, 480, 256}, {0x62, 800, 600, 256},
    {0x71, 800, 600, 16},  {0x74, 1024, 768, 16},
};

}  // namespace ahead

// The Ahead A chipset. Graphics-controller index 0Fh is its extended enable register,
// and it doubles as the index of a small register file of the chip's own whose data
// port is 3D0h: a program selects that file's register 00h by writing 00h to 3CFh
// while the graphics index is 0Fh.
//
//   GC 0Fh extended enable  xxxx xxx-  as written; on the A it gates nothing
//                           ---- ---x  reads the chip's revision: 0 on the A
//   3D0h, index 00h         xxxx x---  other controls, kept as written
//                           ---- -xxx  bank bits 1-3, reads and writes
//
// Other indexes of 3D0h are not decoded: writes are lost and reads give 00h.
// Miscellaneous output bit 5 (odd/even page select) is bank bit 0 while a 256-colour
// super-VGA mode is set; in every other mode it keeps its VGA meaning. Every mode set
// of the BIOS puts the bank bits to 0. In a 16-colour mode the bank bits thus step by
// 128K of plane bytes, and the second 64K of each plane has no bank of its own: the
// BIOS opens the 128K window at A0000h-BFFFFh for those modes instead.
//
// Its BIOS's modes are those of the B.
class AheadA : public VgaChipset, public ExtensionRegisters, public IoDevice {
 public:
  static constexpr uint8_t revision = 0x00;
  static constexpr uint16_t data_port = 0x3D0;
  static constexpr uint8_t bank_index = 0x00;  // at 3D0h

  const char* name() const override { return "Ahead A"; }
  bool holds_memory(unsigned kb) const override { return kb == 256 || kb == 512; }
  void attach(const Host& host) override;
  std::vector<SvgaMode> svga_modes() const override;
  bool opens_128k_for_planes() const override { return true; }
  void mode_set(uint8_t mode) override;
  void misc_output_written(uint8_t value) override;

  // Graphics-controller indexes beyond the VGA's.
  std::optional<uint8_t> read(uint8_t index) override { return peek(index); }
  bool write(uint8_t index, uint8_t value) override;
  std::optional<uint8_t> peek(uint8_t index) const override;

  // Port 3D0h.
  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;

  uint8_t peek_bank_register() const { return bank_; }

 private:
  void update_banks();

  VgaCore* core_ = nullptr;
  uint8_t enable_ = 0;  // GC 0Fh, also the index at 3D0h
  uint8_t bank_ = 0;    // 3D0h index 00h
};

// The Ahead B chipset. Graphics-controller indexes beyond the VGA's:
//
//   0Fh extended enable   xxxx xxx-  as written; 20h enables the extended registers,
//                                    any other value disables them
//                         ---- ---x  reads the chip's revision: 1 on the B
//   0Dh bank select       xxxx ----  64K bank for CPU reads
//   (while enabled)       ---- xxxx  64K bank for CPU writes
//
// While disabled 0Dh is not decoded: writes are lost, reads give 00h. Every mode set
// of the BIOS puts 0Dh to 0.
class AheadB : public VgaChipset, public ExtensionRegisters {
 public:
  static constexpr uint8_t bank_index = 0x0D;  // graphics controller
  static constexpr uint8_t revision = 0x01;

  const char* name() const override { return "Ahead B"; }
  bool holds_memory(unsigned kb) const override { return kb == 256 || kb == 512 || kb == 1024; }
  void attach(const Host& host) override;
  std::vector<SvgaMode> svga_modes() const override;
  void mode_set(uint8_t) override { write_bank(0); }

  std::optional<uint8_t> read(uint8_t index) override { return peek(index); }
  bool write(uint8_t index, uint8_t value) override;
  std::optional<uint8_t> peek(uint8_t index) const override;

 private:
  bool enabled() const;
  void write_bank(uint8_t value);

  VgaCore* core_ = nullptr;
  uint8_t enable_ = 0;
  uint8_t bank_ = 0;
};

}  // namespace emupc

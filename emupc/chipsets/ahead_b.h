// The Ahead B chipset. Graphics-controller indexes beyond the VGA's:
//
//   0Fh extended enable   xxxx xxx-  as written; 20h enables the extended registers,
//                                    any other value disables them
//                         ---- ---x  reads the chip's revision: 1 on the B
//   0Dh bank select       xxxx ----  64K bank for CPU reads
//   (while enabled)       ---- xxxx  64K bank for CPU writes
//
// While disabled 0Dh is not decoded: writes are lost, reads give 00h. Every mode set
// of the BIOS puts 0Dh to 0. Its BIOS's modes are in emupc/chipsets/ahead_common.h.
#pragma once

#include <cstdint>

#include "emupc/chipsets/chipset.h"
#include "emupc/vga/types.h"

namespace emupc {

class AheadBChipset : public VgaChipset, public ExtensionRegisters {
 public:
  static constexpr uint8_t bank_index = 0x0D;  // graphics controller
  static constexpr uint8_t revision = 0x01;

  const char* name() const override { return "Ahead B"; }
  bool holds_memory(unsigned kb) const override { return kb == 256 || kb == 512 || kb == 1024; }
  void attach(const Host& host) override;
  std::vector<RomBytes> rom_bytes() const override { return {}; }
  bool int10_first(Regs&) override { return false; }
  void int10_after(const Regs&, Regs&) override {}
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

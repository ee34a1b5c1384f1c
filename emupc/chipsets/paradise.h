// Paradise, with 256K, 512K or 1M of video memory. Its registers are indexes 09h-0Fh of
// the graphics controller:
//
//   09h PR0A  address offset   xxxx xxxx  added to every CPU address of the window, in
//                                         4K units (16 per 64K bank, so 16 banks in
//                                         the eight bits): plane bytes in planar
//                                         modes, bytes of linear memory in the
//                                         256-colour ones; for reads and writes alike
//   0Ah PR0B  alternate offset xxxx xxxx  held (the dual-bank window of PR1 bit 3 is
//                                         not modelled)
//   0Bh PR1   memory size      xx-- ----  00 or 01 256K, 10 512K, 11 1M (read only)
//                              ---- x---  dual banking: held
//   0Ch-0Eh PR2-PR4                       held and read back
//   0Fh PR5   lock             ---- -xxx  101 opens PR0-PR4; anything else locks them
//
// While locked, PR0-PR4 read 00h and writes are lost: DOSBox does that (86Box reads
// FFh). PR5 itself reads back as written. The first Paradise chips held 512K and
// decoded seven bits of PR0A; the eight bits here are those of the 1M boards, which the
// viewer's bank routine (16 x bank into the whole register) is written for. DOSBox's
// Paradise holds 512K, as this one with 512K does: the offsets wrap at the memory's end
// (at 256K on a card of 256K).
//
// The ROM says "VGA=" at C000:007Dh. The BIOS's modes: 256 colours 5Eh 640x400, 5Fh
// 640x480; 16 colours 58h 800x600, 5Dh 1024x768. Every mode set leaves PR0A at 0 and
// the lock as it was.
#pragma once

#include <array>
#include <optional>

#include "emupc/chipsets/chipset.h"
#include "emupc/vga/extension.h"

namespace emupc {

class Paradise : public VgaChipset {
 public:
  static constexpr uint8_t pr0a = 0x09;
  static constexpr uint8_t pr0b = 0x0A;
  static constexpr uint8_t pr1 = 0x0B;
  static constexpr uint8_t pr4 = 0x0E;
  static constexpr uint8_t pr5 = 0x0F;
  static constexpr uint8_t unlock = 0x05;
  static constexpr uint32_t offset_unit = 0x1000;

  Paradise();

  const char* name() const override { return "Paradise"; }
  bool holds_memory(unsigned kb) const override { return kb == 256 || kb == 512 || kb == 1024; }
  void attach(const Host& host) override;
  std::vector<RomBytes> rom_bytes() const override { return {{0x7D, {'V', 'G', 'A', '='}}}; }
  std::vector<SvgaMode> svga_modes() const override;
  void mode_set(uint8_t) override;

  bool unlocked() const { return (pr5_ & 0x07) == unlock; }

 private:
  std::optional<uint8_t> read(uint8_t index) const;
  bool write(uint8_t index, uint8_t value);
  void set_offset(uint8_t value);

  VgaCore* core_ = nullptr;
  ExtensionFunctions extension_;
  uint8_t memory_code_ = 0;      // PR1 bits 6-7
  std::array<uint8_t, 6> pr_{};  // PR0A-PR4, by index less 09h
  uint8_t pr5_ = 0;
};

}  // namespace emupc

// The video ROM of an EGA or VGA at C000:0000.
#include <stdexcept>

#include "emupc/bios/video_bios.h"
#include "emupc/bios/video_bios_parts.h"
#include "emupc/chipsets/chipset.h"
#include "emupc/machine.h"

namespace emupc::video_bios {

namespace {
constexpr uint32_t rom_linear = uint32_t(VideoBios::rom_segment) << 4;
constexpr uint16_t rom_word_40h = 0x40;
}  // namespace

// 32K of ROM: the 55h AAh signature and size, the entry (a far return: the emulation
// runs no option-ROM code), the word at 40h, the font tables at the places interrupt
// 1Fh, 43h and function 1130h point to, the VGA's static functionality table, the
// chipset's own bytes, and the checksum byte that makes the ROM sum to 0. Glyph bitmaps
// are not modelled: the font tables read as zero. The two alternate (9-dot) tables are
// empty, a lone 00h.
void install_rom(Context& v) {
  Memory& mem = v.mem();
  constexpr uint32_t rom_bytes = VideoBios::rom_bytes;
  mem.set_area(rom_linear, rom_linear + rom_bytes, Memory::Area::rom);
  for (uint32_t i = 0; i < rom_bytes; ++i) mem.burn8(rom_linear + i, 0);
  mem.burn8(rom_linear + 0, 0x55);
  mem.burn8(rom_linear + 1, 0xAA);
  mem.burn8(rom_linear + 2, uint8_t(rom_bytes / 512));
  mem.burn8(rom_linear + 3, 0xCB);
  if (v.vga_bios) {
    const uint8_t ibm[] = {'I', 'B', 'M'};
    mem.burn(rom_linear + 0x1E, ibm);
    // Modes 00h-07h, 0Dh-0Fh and 10h-13h; 200, 350 and 400 scan lines in text modes;
    // 8 character blocks, 2 of them active at once.
    const uint8_t table[16] = {0xFF, 0xE0, 0x0F, 0, 0, 0, 0, 0x07, 0x08, 0x02};
    mem.burn(rom_linear + VideoBios::static_functionality, table);
  }
  mem.burn16(rom_linear + rom_word_40h, v.m.config().video_rom_word_40h);
  if (v.chipset) {
    for (const VgaChipset::RomBytes& b : v.chipset->rom_bytes()) {
      if (b.offset + b.bytes.size() > rom_bytes - 1)
        throw std::logic_error("chipset ROM bytes beyond the video ROM");
      mem.burn(rom_linear + b.offset, b.bytes);
    }
  }
  uint8_t sum = 0;
  for (uint32_t i = 0; i + 1 < rom_bytes; ++i) sum = uint8_t(sum + mem.read8(rom_linear + i));
  mem.burn8(rom_linear + rom_bytes - 1, uint8_t(-sum));

  v.m.set_vector(0x1F, FarPtr{VideoBios::font_8x8_upper, VideoBios::rom_segment});
}

}  // namespace emupc::video_bios

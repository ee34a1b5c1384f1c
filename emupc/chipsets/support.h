// What the super-VGA chipset units share: placing the CPU window in video memory where
// their bank registers say it starts (turned into the core's bank offsets once, when a
// bank register is written), and the memory a BIOS mode needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/regs.h"
#include "emupc/bios/video_modes.h"
#include "emupc/chipsets/chipset.h"
#include "emupc/vga/core.h"

namespace emupc {

constexpr uint32_t svga_bank_bytes = 0x10000;

// Bank `read` for CPU reads, bank `write` for CPU writes: the window starts at byte
// read x bank_bytes of video memory for reads and at write x bank_bytes for writes
// (linear bytes in a 256-colour super-VGA mode, plane bytes otherwise). Banks are 64K
// on most chips; a chip whose bank register counts in smaller steps, or one that can
// make its segments larger, passes the size of its step.
inline void select_banks(VgaCore& core, unsigned read, unsigned write,
                         uint32_t bank_bytes = svga_bank_bytes) {
  core.set_bank_offsets(read * bank_bytes, write * bank_bytes);
}

// Video memory a mode shows: a byte a pixel at 256 colours, four bits at 16.
inline uint32_t svga_mode_bytes(const SvgaMode& m) {
  const uint32_t pixels = uint32_t(m.width) * m.height;
  return m.colours == 256 ? pixels : pixels / 2;
}

// The modes of a BIOS's table that the card's memory can show: the BIOS refuses the
// others.
template <size_t Count>
std::vector<SvgaMode> modes_that_fit(const SvgaMode (&table)[Count], unsigned kb) {
  std::vector<SvgaMode> fit;
  for (const SvgaMode& m : table)
    if (svga_mode_bytes(m) <= kb * 1024u) fit.push_back(m);
  return fit;
}

// Whether a call is INT 10h AH=00h with one of a BIOS's own super-VGA modes that is no
// standard mode: a BIOS that sets its modes only through a call of its own takes such
// a call and leaves everything as it was.
inline bool standard_set_of_own_mode(const Regs& r, const std::vector<SvgaMode>& modes) {
  const uint8_t number = r.al & 0x7F;
  return r.ah == 0x00 && !adapter_has_mode(AdapterKind::vga, number) &&
         find_svga_mode(modes, number).has_value();
}

}  // namespace emupc

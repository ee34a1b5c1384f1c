// The seam between the VGA core and the chipset on the card. A chipset unit is a small
// table of hooks on a common VGA core (emupc/vga/core.h):
//
// - ports and indexes: when the core is attached it claims the I/O ports it decodes
//   beyond the VGA's (3CDh, say) on the bus, and the indexes beyond the standard ones
//   of the sequencer, graphics controller or CRTC through their extension hook;
// - banks: when its bank register is written it sets the core's read and write bank
//   offsets (VgaCore::set_bank_offsets), computed once there, not on every access; a
//   chip that takes a bank bit from the miscellaneous output register hears of its
//   writes (misc_output_written);
// - video memory: it says which amounts the card can hold, more than 256K included;
// - the video ROM: bytes of its BIOS (its identification at C000:0040, say), burnt
//   over the standard layout before the checksum;
// - INT 10h: its BIOS's own functions, asked first for every call, and told of every
//   call it left to the standard BIOS once that is done;
// - super-VGA modes: the extended modes its BIOS sets (svga_modes). The standard mode
//   set (INT 10h AH=00h) sets one of them when the number is no standard mode; a
//   unit's own mode call sets one through the BIOS services it is given
//   (VideoBiosServices::set_svga_mode). After every mode set the unit is told
//   (mode_set), so that it can put its own registers, the bank registers above all,
//   where its BIOS leaves them;
// - the miscellaneous output register: told of every write, for the chipsets that
//   take a bank bit from it.
//
// Video memory of a super-VGA mode, as the core's mode set programs it:
// - 256 colours: packed bytes, pixel (x, y) at byte y * width + x of linear video
//   memory, which lies across the four planes as chain 4 spreads it (byte a in plane
//   a AND 3 at plane offset a / 4). The CPU sees 64K of it at A0000h; the bank offsets
//   are byte offsets into linear video memory.
// - 16 colours: four planes of width / 8 bytes per line (60000 bytes a plane at
//   800x600, 98304 at 1024x768), reached through the map mask and latches as in mode
//   12h, in mode 12h's CPU window of 64K at A0000h: the planes past 64K are reached
//   through the bank registers, whose offsets are in plane bytes here (bank n at
//   plane byte n x 64K). DOSBox's BIOS sets its 16-colour super-VGA modes so, on its
//   ET4000 and Paradise alike (graphics controller 06h = 05h). A unit whose BIOS opens
//   the 128K at A0000h-BFFFFh instead says so (opens_128k_for_planes).
//
// The machine configuration's `chipset` field selects the unit; the plain VGA, which
// adds nothing, is the unit for `ChipsetKind::none` (emupc/chipsets/plain_vga.h). A unit
// keeps its state in itself: no globals, no file-static instances. Register state that
// tests and the renderer look at is read through peeks without side effects.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/regs.h"
#include "emupc/config.h"

namespace emupc {

class IoBus;
class Memory;
class VgaCore;

// An extended mode of a chipset's BIOS.
struct SvgaMode {
  uint8_t number;  // bit 7 clear
  uint16_t width, height;
  uint16_t colours;  // 16 (planar) or 256 (packed)
};

// What the video BIOS offers the unit's own BIOS functions.
class VideoBiosServices {
 public:
  virtual ~VideoBiosServices() = default;
  // Sets the unit's super-VGA mode of this number (bit 7: keep video memory) as the
  // standard mode set sets a mode: registers, memory, BIOS data area. False, and
  // nothing changed, when svga_modes() has no mode of the number.
  virtual bool set_svga_mode(uint8_t number_with_flags) = 0;
  // INT 10h AH=00h as the standard BIOS does it (a number that is no standard mode
  // falls to the unit's super-VGA modes, as above).
  virtual void set_mode(uint8_t number_with_flags) = 0;
};

class VgaChipset {
 public:
  // What the unit is plugged into when the core is attached.
  struct Host {
    VgaCore& core;
    IoBus& bus;
    Memory& memory;
  };
  // Bytes at an offset into the video ROM.
  struct RomBytes {
    uint16_t offset;
    std::vector<uint8_t> bytes;
  };

  virtual ~VgaChipset() = default;

  virtual const char* name() const = 0;
  // Whether the card can come with this much video memory, in KB.
  virtual bool holds_memory(unsigned kb) const = 0;
  // Claims the unit's ports and extension indexes; called once, after the core has
  // claimed the VGA's own ports and mapped its memory window.
  virtual void attach(const Host& host) = 0;

  // Bytes of its BIOS in the video ROM; a BIOS with no mark of its own puts none.
  virtual std::vector<RomBytes> rom_bytes() const { return {}; }
  // True when the chipset's BIOS took the call (and set the registers it returns); a
  // BIOS with no functions of its own takes none.
  virtual bool int10_first(Regs&) { return false; }
  // A call the standard BIOS answered: `in` as it came, `r` as it returns.
  virtual void int10_after(const Regs& /*in*/, Regs& /*r*/) {}
  // The extended modes its BIOS sets; none on a plain VGA.
  virtual std::vector<SvgaMode> svga_modes() const { return {}; }
  // Called once, when the video BIOS is installed; the services outlive the unit's
  // use of them.
  virtual void attach_bios(VideoBiosServices&) {}
  // Whether its BIOS opens the memory map to the 128K at A0000h-BFFFFh for its 16-colour
  // modes, so that the second 64K of each plane lies at B000h.
  virtual bool opens_128k_for_planes() const { return false; }
  // Called after every mode set (standard or super-VGA; mode without bit 7), once the
  // standard registers are programmed.
  virtual void mode_set(uint8_t) {}
  // Called after every write of the miscellaneous output register (3C2h), for chips
  // that take a bank bit from it (its bit 5, on some); the core keeps the value.
  virtual void misc_output_written(uint8_t) {}
};

// The super-VGA mode of a number (bit 7 ignored) among a unit's modes, if it has one.
std::optional<SvgaMode> find_svga_mode(const std::vector<SvgaMode>& modes, uint8_t number);

// The unit of a chipset kind.
std::unique_ptr<VgaChipset> make_vga_chipset(ChipsetKind kind);

}  // namespace emupc

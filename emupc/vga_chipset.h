// The seam between the VGA core and the chipset on the card. A chipset unit is a small
// table of hooks on a common VGA core (emupc/vga_core.h):
//
// - ports and indexes: when the core is attached it claims the I/O ports it decodes
//   beyond the VGA's (3CDh, say) on the bus, and the indexes beyond the standard ones
//   of the sequencer, graphics controller or CRTC through their extension hook;
// - banks: when its bank register is written it sets the core's read and write bank
//   offsets (VgaCore::set_bank_offsets), computed once there, not on every access;
// - video memory: it says which amounts the card can hold, more than 256K included;
// - the video ROM: bytes of its BIOS (its identification at C000:0040, say), burnt
//   over the standard layout before the checksum;
// - INT 10h: its BIOS's own functions, asked first for every call, and told of every
//   call it left to the standard BIOS once that is done;
// - the miscellaneous output register: told of every write, for the chipsets that
//   take a bank bit from it.
//
// The machine configuration's `chipset` field selects the unit; the plain VGA, which
// adds nothing, is the unit for `ChipsetKind::none` (emupc/chipset_plain_vga.h). A unit
// keeps its state in itself: no globals, no file-static instances. Register state that
// tests and the renderer look at is read through peeks without side effects.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "emupc/config.h"
#include "platform/regs.h"

namespace emupc {

class IoBus;
class Memory;
class VgaCore;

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
  virtual std::vector<RomBytes> rom_bytes() const = 0;
  // True when the chipset's BIOS took the call (and set the registers it returns).
  virtual bool int10_first(Regs& r) = 0;
  // A call the standard BIOS answered: `in` as it came, `r` as it returns.
  virtual void int10_after(const Regs& in, Regs& r) = 0;
  // The miscellaneous output register (3C2h) was written: some chipsets take a bank
  // bit from its odd/even page select bit.
  virtual void misc_output_written(uint8_t value) { (void)value; }
};

// The unit of a chipset kind.
std::unique_ptr<VgaChipset> make_vga_chipset(ChipsetKind kind);

}  // namespace emupc

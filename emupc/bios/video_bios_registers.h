// How the video BIOS reaches the EGA/VGA register files: through the I/O ports, as its
// code on the card does, without leaving a trace of the program's. One helper per
// register file, with the index and the value of distinct types so that swapped
// arguments do not compile.
//
//   register file           index port      data port
//   sequencer               3C4h            3C5h
//   CRT controller          3B4h or 3D4h    one above (the miscellaneous output's
//                                           I/O address select picks the pair)
//   graphics controller     3CEh            3CFh
//   attribute controller    3C0h            3C0h (write), 3C1h (read); a read of input
//                                           status 1 (CRTC base + 6) puts its flip-flop
//                                           back to "index"
//   DAC                     3C7h read index, 3C8h write index, 3C9h data, 3C6h mask
//   miscellaneous output    3C2h (write)
#pragma once

#include <cstdint>

#include "emupc/vga/dac.h"
#include "emupc/vga/ports.h"

namespace emupc {

class IoBus;
class Memory;
class VgaCore;

struct SeqIndex {
  uint8_t value;
};
struct CrtcIndex {
  uint8_t value;
};
struct GcIndex {
  uint8_t value;
};
struct AttrIndex {
  uint8_t value;
};

class VgaBiosRegisters {
 public:
  // vga: the EGA/VGA, nullptr for the system BIOS's cards, whose CRTC port the BIOS
  // data area holds.
  VgaBiosRegisters(IoBus& bus, const Memory& memory, const VgaCore* vga)
      : bus_(bus), memory_(memory), vga_(vga) {}

  // Where the CRTC's index register is now: a write of the miscellaneous output moves
  // it, so every CRTC access asks again.
  uint16_t crtc_port() const;

  void misc_write(uint8_t value);

  void seq_write(SeqIndex i, uint8_t value);
  uint8_t seq_read(SeqIndex i);
  // Read-modify-write: the bits of `off` cleared, those of `on` set.
  void seq_mask(SeqIndex i, uint8_t off, uint8_t on);

  void crtc_write(CrtcIndex i, uint8_t value);

  void gc_write(GcIndex i, uint8_t value);

  // The flip-flop is put into the index state first; the index goes in with the
  // palette address source clear, so the display is blank until display_on.
  void attr_write(AttrIndex i, uint8_t value);
  uint8_t attr_read(AttrIndex i);  // leaves the display on
  void attr_display_on();          // the palette address source set again

  void dac_mask_write(uint8_t value);
  uint8_t dac_mask_read();
  void dac_start_write(uint8_t index);  // 3C8h: colours written from here on
  void dac_start_read(uint8_t index);   // 3C7h: colours read from here on
  void dac_data_write(uint8_t value);   // one gun of the colour under way
  uint8_t dac_data_read();
  void dac_colour_write(DacColour c);  // the three guns of the next colour

 private:
  void status1_read();

  IoBus& bus_;
  const Memory& memory_;
  const VgaCore* vga_;
};

}  // namespace emupc

// What an EGA or VGA BIOS programs into the adapter on a mode set: the register values
// of each standard mode, and the default DAC colours of a VGA.
#pragma once

#include <array>
#include <cstdint>

#include "emupc/config.h"
#include "emupc/vga/dac.h"

namespace emupc {

struct VgaModeRegisters {
  uint8_t misc_output;
  std::array<uint8_t, 4> sequencer;   // 01h-04h (00h is the reset register)
  std::array<uint8_t, 25> crtc;       // 00h-18h
  std::array<uint8_t, 20> attribute;  // 00h-13h; a VGA's 14h is set to 0
  std::array<uint8_t, 9> graphics;    // 00h-08h
};

// The register values an adapter's BIOS sets for a mode (bit 7 cleared), or nullptr
// when that BIOS does not have the mode. An EGA's tables are those for more than 64K
// of video memory.
const VgaModeRegisters* vga_mode_registers(AdapterKind adapter, uint8_t mode);

// The VGA BIOS's default DAC contents for a mode. Colour and monochrome modes load 64
// colours: the 64 EGA colours (350- and 400-line and 480-line modes), the 16 colours of
// the 200-line signal repeated over the 64 values (modes 04h-06h, 0Dh, 0Eh), or grey
// levels from the video and intensity bits (07h, 0Fh). Mode 13h loads all 256: the 16
// text colours, 16 grey levels, 216 colours of 24 hues at three values and three
// saturations, and 8 blacks.
struct DefaultDac {
  const DacColour* colours;
  unsigned count;
};
DefaultDac vga_default_dac(uint8_t mode);

}  // namespace emupc

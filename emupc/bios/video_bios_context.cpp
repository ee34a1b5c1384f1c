/*
 * Gives the INT 10h units their shared state and small lookups. The mode is looked up anew from
 * the BIOS data area on each call, so a program that writes there changes what later calls see.
 * Only the super-VGA geometry is held in the context itself.
 */
#include <cstdio>

#include "emupc/bios/bios_data.h"
#include "emupc/bios/video_bios.h"
#include "emupc/bios/video_bios_parts.h"
#include "emupc/bios/video_modes.h"
#include "emupc/errors.h"
#include "emupc/machine.h"
#include "emupc/vga/core.h"

namespace emupc::video_bios {

bool monochrome_adapter(AdapterKind a) {
  return a == AdapterKind::mda || a == AdapterKind::hercules || a == AdapterKind::ega_mono;
}

bool planar_graphics(uint8_t mode) { return mode >= 0x0D && mode <= 0x12; }

uint16_t font_of_height(unsigned height) {
  return height == 16   ? VideoBios::font_8x16
         : height == 14 ? VideoBios::font_8x14
                        : VideoBios::font_8x8;
}

// The weights add up to 100 and the 50 rounds to nearest: pure green 63 gives (3717 + 50) / 100 =
// 37.
DacColour grey_of(DacColour c) {
  const uint8_t y = uint8_t((30 * c.r + 59 * c.g + 11 * c.b + 50) / 100);
  return DacColour{y, y, y};
}

// Needs at least 64: 64 gives 0, 128 gives 1, and 256 or more gives 3, which fits the two bits
// that the mode set stores.
uint8_t memory_code(unsigned video_memory_kb) {
  return uint8_t((video_memory_kb < 256 ? video_memory_kb : 256) / 64 - 1);
}

Context::Context(Machine& machine)
    : m(machine),
      ega_bios(has_ega_bios(machine.config().adapter)),
      vga_bios(machine.config().adapter == AdapterKind::vga),
      vga(machine.vga()),
      chipset(machine.vga() ? machine.vga()->chipset() : nullptr),
      regs(machine.bus(), machine.memory(), machine.vga()) {}

Memory& Context::mem() const { return m.memory(); }
uint8_t Context::bda8(uint16_t at) const { return m.memory().read8(bda::linear + at); }
uint16_t Context::bda16(uint16_t at) const { return m.memory().read16(bda::linear + at); }
void Context::set_bda8(uint16_t at, uint8_t v) const { m.memory().write8(bda::linear + at, v); }
void Context::set_bda16(uint16_t at, uint16_t v) const { m.memory().write16(bda::linear + at, v); }

// The reference may point into svga_mode, so it must not be kept across a mode set.
const VideoMode& Context::current_mode() const {
  if (in_svga_mode()) return *svga_mode;
  const VideoMode* mode = find_video_mode(bda8(bda::video_mode));
  if (!mode) throw EmulationError("the BIOS data area holds an unknown video mode");
  return *mode;
}

// A stored super-VGA mode counts only while the data area still holds its number.
bool Context::in_svga_mode() const {
  return svga_mode && svga_mode->number == bda8(bda::video_mode);
}

unsigned Context::char_height(const VideoMode& mode) const {
  return vga_bios ? mode.vga_char_height : mode.ega_char_height;
}

// Never returns; standard_int10 relies on this to avoid calling a null handler.
void Context::not_modelled(const Regs& r) const {
  char text[96];
  std::snprintf(text, sizeof text, "INT 10h AX=%04Xh: a video BIOS function not modelled yet",
                r.ax);
  throw EmulationError(text);
}

}  // namespace emupc::video_bios

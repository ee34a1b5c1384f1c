// The parts of the video BIOS, one unit per group of INT 10h functions, and the context
// every handler works with. emupc/bios/video_bios.cpp dispatches to them.
//
//   video_bios_mode.cpp     00h        mode set: registers, screen memory, data area;
//                                      the chipset's super-VGA modes
//   video_bios_cursor.cpp   01h-03h    cursor shape and position
//   video_bios_text.cpp     06h-08h    scrolling, the character under the cursor, and
//                                      the operator's screen at power-on
//   video_bios_pixels.cpp   0Ch, 0Dh   single pixels
//   video_bios_palette.cpp  10h        attribute palette and DAC
//   video_bios_info.cpp     0Fh, 11h, 12h, 1Ah, 1Bh: state, fonts and configuration
//   video_bios_rom.cpp      the video ROM at C000h
#pragma once

#include <cstdint>
#include <optional>

#include "base/regs.h"
#include "emupc/bios/video_bios_registers.h"
#include "emupc/bios/video_modes.h"
#include "emupc/vga/dac.h"

namespace emupc {

class Machine;
class Memory;
class VgaCore;
class VgaChipset;
enum class AdapterKind : uint8_t;

namespace video_bios {

// 0040:0089, the VGA's video control flags.
constexpr uint8_t vga_flags_grey_summing = 0x02;
constexpr uint8_t vga_flags_no_default_palette = 0x08;
// 0040:0087 bit 0: cursor emulation off.
constexpr uint8_t info_no_cursor_emulation = 0x01;

bool monochrome_adapter(AdapterKind a);
bool planar_graphics(uint8_t mode);  // the 16-colour modes 0Dh-12h
// The ROM font of a character height: 8x16, 8x14, or 8x8 for anything else.
uint16_t font_of_height(unsigned height);
// Grey-scale summing: 30% red, 59% green, 11% blue, rounded.
DacColour grey_of(DacColour c);
// Video memory as the BIOS reports it in two bits: 64K steps less one, at most 256K.
uint8_t memory_code(unsigned video_memory_kb);

struct Context {
  explicit Context(Machine& machine);

  Machine& m;
  bool ega_bios;
  bool vga_bios;
  VgaCore* vga;           // the EGA/VGA adapter, nullptr for the system BIOS's cards
  VgaChipset* chipset;    // the VGA's chipset unit, nullptr on other cards
  VgaBiosRegisters regs;  // register access as the BIOS makes it: untraced ports
  // What the data area's mode is when it is a super-VGA mode (set with it).
  std::optional<VideoMode> svga_mode;

  Memory& mem() const;
  uint8_t bda8(uint16_t at) const;
  uint16_t bda16(uint16_t at) const;
  void set_bda8(uint16_t at, uint8_t v) const;
  void set_bda16(uint16_t at, uint16_t v) const;
  const VideoMode& current_mode() const;
  // Whether the mode now set is one of the chipset's super-VGA modes.
  bool in_svga_mode() const;
  // The character height of a mode under this BIOS (0040:0085 after a mode set).
  unsigned char_height(const VideoMode& mode) const;
  [[noreturn]] void not_modelled(const Regs& r) const;
};

// video_bios_mode.cpp
void set_mode(Context& v, uint8_t mode_with_flags);
// One of the chipset's super-VGA modes; false when it has no mode of the number.
bool set_svga_mode(Context& v, uint8_t mode_with_flags);

// video_bios_cursor.cpp
void set_cursor_shape(Context& v, Regs& r);
void set_cursor_position(Context& v, Regs& r);
void read_cursor(Context& v, Regs& r);

// video_bios_text.cpp
void scroll_up(Context& v, Regs& r);
void scroll_down(Context& v, Regs& r);
void read_character(Context& v, Regs& r);
void fill_operator_screen(Context& v);

// video_bios_pixels.cpp
void write_pixel(Context& v, Regs& r);
void read_pixel(Context& v, Regs& r);

// video_bios_palette.cpp
void palette_functions(Context& v, Regs& r);

// video_bios_info.cpp
void video_state(Context& v, Regs& r);
void font_functions(Context& v, Regs& r);
void alternate_select(Context& v, Regs& r);
void display_combination(Context& v, Regs& r);
void functionality_state(Context& v, Regs& r);

// video_bios_rom.cpp
void install_rom(Context& v);

}  // namespace video_bios
}  // namespace emupc

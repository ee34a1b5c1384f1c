// The video BIOS: INT 10h, its part of the BIOS data area, the video ROM of an EGA or
// VGA, and the operator's text screen as the machine starts.
//
// MDA, CGA and Hercules cards are driven by the system BIOS, which knows functions
// 00h-0Fh and 13h; their screen memory is plain RAM and their registers are not
// modelled. An EGA BIOS adds 10h-12h and programs the EGA's register files, a VGA BIOS
// 1Ah-1Ch and the DAC. A function the BIOS does not know returns with every register
// unchanged. A function it knows but that the emulation does not model yet is an
// EmulationError rather than a silent return.
#pragma once

#include <cstdint>

#include "platform/regs.h"

namespace emupc {

class Machine;
class VgaCore;
struct VideoMode;

class VideoBios {
 public:
  // Video ROM layout (EGA/VGA).
  static constexpr uint16_t rom_segment = 0xC000;
  static constexpr uint32_t rom_bytes = 0x8000;
  static constexpr uint16_t font_8x8 = 0x0100;        // 256 characters of 8 lines
  static constexpr uint16_t font_8x8_upper = 0x0500;  // its characters 80h-FFh
  static constexpr uint16_t font_8x14 = 0x0900;
  static constexpr uint16_t font_8x16 = 0x1700;
  static constexpr uint16_t static_functionality = 0x2700;  // VGA
  static constexpr uint16_t alternate_9x14 = 0x2710;
  static constexpr uint16_t alternate_9x16 = 0x2711;

  explicit VideoBios(Machine& machine);

  void int10(Regs& r);

 private:
  void install_rom();
  void set_mode(uint8_t mode_with_flags);
  void set_mode_state(uint8_t mode_with_flags);
  void program_adapter(uint8_t mode);
  void clear_screen_memory(const VideoMode& mode);
  void load_text_font(const VideoMode& mode);
  void fill_text_screen();
  const VideoMode& current_mode() const;

  // Register access as the BIOS makes it: through the ports, untraced.
  void out(uint16_t port, uint8_t value);
  uint8_t in(uint16_t port);
  void write_attribute(uint8_t index, uint8_t value);
  uint16_t crtc_port() const;
  void write_crtc(uint8_t index, uint8_t value);

  void set_cursor_shape(Regs& r);
  void set_cursor_position(Regs& r);
  void program_cursor_location();
  void read_cursor(Regs& r);
  void scroll(Regs& r, bool up);
  void read_character(Regs& r);
  void write_pixel(Regs& r);
  void read_pixel(Regs& r);
  void video_state(Regs& r);
  void palette_functions(Regs& r);
  void font_information(Regs& r);
  void alternate_select(Regs& r);
  void display_combination(Regs& r);
  void functionality_state(Regs& r);
  [[noreturn]] void not_modelled(const Regs& r);

  Machine& m_;
  bool ega_bios_;
  bool vga_bios_;
  VgaCore* vga_;  // the EGA/VGA adapter, nullptr for the system BIOS's cards
};

}  // namespace emupc

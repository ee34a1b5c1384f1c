// How an emulated PC is put together, and the state its operator left it in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace emupc {

// The display adapter and the video BIOS that drives it.
enum class AdapterKind : uint8_t {
  none,        // no display adapter: the system BIOS found no video card
  mda,         // monochrome display adapter, driven by the system BIOS
  cga,         // colour graphics adapter, driven by the system BIOS
  hercules,    // monochrome graphics card; its BIOS support is that of the MDA
  ega_colour,  // EGA with its own BIOS, on an enhanced colour display
  ega_mono,    // EGA with its own BIOS, on a monochrome display
  vga,         // VGA with its own BIOS, on an analogue colour display
};

const char* adapter_name(AdapterKind kind);
bool has_ega_bios(AdapterKind kind);  // EGA or VGA: a video BIOS extension at C000h

// Test switches that make DOS refuse memory requests that it would otherwise grant.
// A refused call answers as DOS does when memory is short: carry set, AX = 8, BX = the
// most that could have been had.
struct DosFailureSwitches {
  bool refuse_allocate = false;  // INT 21h AH=48h
  bool refuse_resize = false;    // INT 21h AH=4Ah
};

struct MachineConfig {
  AdapterKind adapter = AdapterKind::vga;

  // The video mode the operator's screen is in, as the last mode set was asked for:
  // bit 7 set (83h, say) means that set asked the BIOS to keep video memory, which an
  // EGA or VGA BIOS remembers in bit 7 of 0040:0087. Unset: 07h on a monochrome
  // adapter, 03h otherwise.
  std::optional<uint8_t> start_mode;
  // Cursor start line (high byte) and end line (low byte). Unset: what the BIOS's mode
  // set leaves (0607h, or 0B0Ch in mode 07h).
  std::optional<uint16_t> cursor_shape;
  uint8_t cursor_row = 1;
  uint8_t cursor_column = 0;
  // The operator's text screen: the lines on page 0 from the top, all cells in one
  // attribute (text modes only).
  std::vector<std::string> screen_lines = {"C:\\>VIEWER"};
  uint8_t screen_attribute = 0x07;

  // The word at C000:0040 of the video ROM (EGA/VGA), which some chipset BIOSes use to
  // identify themselves.
  uint16_t video_rom_word_40h = 0x0000;

  // Video memory of an EGA (128 or 256 KB) or VGA (256 KB); unused on other cards.
  uint16_t video_memory_kb = 256;

  // Conventional memory in KB, at most 640.
  uint16_t memory_kb = 640;

  DosFailureSwitches dos_failures;
};

// The start mode in effect for a configuration, bit 7 included.
uint8_t start_mode_of(const MachineConfig& config);

}  // namespace emupc

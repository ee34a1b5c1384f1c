// The standard BIOS video modes and what a mode set leaves in the BIOS data area.
#pragma once

#include <cstdint>

#include "emupc/config.h"

namespace emupc {

struct VideoMode {
  uint8_t number;
  bool text;
  bool monochrome;  // driven through the monochrome ports (CRTC 3B4h) and B000h
  uint8_t columns;
  uint8_t rows;             // character rows
  uint16_t page_bytes;      // 0040:004C, the length of one page
  uint8_t pages;            // display pages the mode has
  uint8_t ega_char_height;  // 0040:0085 under an EGA BIOS
  uint8_t vga_char_height;  // 0040:0085 under a VGA BIOS
  uint8_t scan_lines;       // VGA state code: 0 = 200, 1 = 350, 2 = 400, 3 = 480
  uint16_t colours;         // colours the VGA state query reports for the mode
  // The CGA mode control (3x8h) and colour select (3x9h) values that the BIOS keeps in
  // 0040:0065 and 0040:0066 for the CGA-compatible modes 00h-07h.
  uint8_t cga_mode_control;
  uint8_t cga_colour_select;
  uint32_t memory_linear;  // where the mode's screen memory begins (page 0)
};

// The mode, or nullptr for a number that no standard BIOS knows.
const VideoMode* find_video_mode(uint8_t number);

// Whether the adapter's BIOS can set the mode (bit 7 cleared).
bool adapter_has_mode(AdapterKind adapter, uint8_t number);

}  // namespace emupc

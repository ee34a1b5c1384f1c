// Drawing a line-coded picture: its line streams decoded one at a time into the line
// buffer of the work buffer, each line placed on the visible screen from the top down.
#pragma once

#include <stdint.h>

// Three placements, chosen once: a 16-colour picture plane by plane through the map
// mask into memory running on from A000h into B000h; a 256-colour picture without a
// super-VGA chipset pixel by pixel through the BIOS; a 256-colour picture on a chipset
// through its 64K banks. Drawing stops at the first line whose stream the load image
// does not hold whole; the lines before it stay on the screen. Of a 16-colour picture,
// no line whose plane rows would pass the end of B000h is placed.
void draw_line_picture();

// The plane rows of a 16-colour picture run on from A000:0000 to B000:FFFF at most: the
// 128K that the graphics controller's widest memory map opens. Past it lie the video
// BIOS's ROM at C000h, the system's ROM, and then, as the address wraps, the interrupt
// vectors. No mode shows more than this of a plane, so rows that would reach past it
// are not placed. Here, not in the placement's source alone, so that the host's file
// report says which lines the viewer leaves out.
inline constexpr uint32_t plane_window_bytes = 0x20000;

// The bytes of one plane row: bytes_per_line, cut to a quarter of the decoded line
// where four of them would not fit it.
constexpr uint16_t plane_row_bytes(uint16_t bytes_per_line, uint16_t line_length) {
  return bytes_per_line > line_length / 4 ? uint16_t(line_length / 4) : bytes_per_line;
}

// Whether a plane row of `row` bytes that begins `position` bytes from A000:0000 lies
// whole within the window.
constexpr bool plane_row_fits(uint32_t position, uint16_t row) {
  return position + row <= plane_window_bytes;
}

// How many of `height` lines of plane rows of `row` bytes are placed: the first ones,
// as long as their rows fit.
constexpr uint16_t lines_in_plane_window(uint16_t row, uint16_t height) {
  uint16_t y = 0;
  while (y < height && plane_row_fits(uint32_t(y) * row, row)) ++y;
  return y;
}

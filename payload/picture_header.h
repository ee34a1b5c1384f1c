// The picture header at the start of the payload, and the step that reads it.
#pragma once

#include <stdint.h>

#include "driver/state.h"
#include "platform/platform.h"

// Byte numbers of the fields of the 36-byte picture header.
namespace header {
constexpr uint8_t mode_byte = 0;
constexpr uint8_t plane_byte_count = 1;
constexpr uint8_t attribute_palette = 3;
constexpr uint8_t overscan = 19;
constexpr uint8_t stream_sizes = 20;  // four 16-bit slots (planar picture)
constexpr uint8_t width = 20;         // line-coded picture
constexpr uint8_t height = 22;
constexpr uint8_t capture_chipset_id = 24;
constexpr uint8_t register_setup = 28;
constexpr uint8_t max_x = 29;
constexpr uint8_t max_y = 31;
constexpr uint8_t plane_count = 33;
constexpr uint8_t bytes_per_line = 34;
}  // namespace header

// Byte numbers in the 33-byte register block.
namespace regblock {
constexpr uint8_t crtc_first = 0;  // CRT controller registers 00h..18h
constexpr uint8_t attribute_mode = 25;
constexpr uint8_t graphics_mode = 26;  // bit 6: 256-colour shift
constexpr uint8_t misc_output = 27;
constexpr uint8_t enable_set_reset = 28;
constexpr uint8_t data_rotate = 29;
constexpr uint8_t read_map_select = 30;
constexpr uint8_t clocking_mode = 31;
constexpr uint8_t memory_mode = 32;  // bit 3: chain 4
}  // namespace regblock

// A little-endian word of the working copy of the header.
inline uint16_t header_word(uint8_t at) {
  const uint8_t* h = state().picture_header;
  return uint16_t(h[at] | h[at + 1] << 8);
}

// The picture's mode number: the copy's mode byte, bit 7 already cleared.
inline uint8_t picture_mode() { return state().picture_header[header::mode_byte]; }

void load_picture_header();

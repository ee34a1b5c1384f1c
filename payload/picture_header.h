// The working copy of the picture header, the path decisions that the payload itself
// makes, and the step that reads it.
#pragma once

#include <stdint.h>

#include "base/payload_format.h"
#include "base/viewer_state.h"
#include "payload/layout.h"

// A little-endian word of the working copy of the header: one 16-bit load, as both
// targets are little-endian processors.
inline uint16_t header_word(uint8_t at) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
  uint16_t word;
  __builtin_memcpy(&word, state().payload.picture_header + at, sizeof word);
  return word;
}

// The picture's mode number: the copy's mode byte, bit 7 already cleared.
inline uint8_t picture_mode() { return state().payload.picture_header[format::header::mode_byte]; }

// A line-coded picture has the plane byte count FFFFh; anything else is planar.
inline bool line_coded() {
  return header_word(format::header::plane_byte_count) == format::line_coded_mark;
}

// A DAC table and a register block follow the header.
inline bool has_register_block() { return format::has_extras(state().payload.header_mode_raw); }

// A line-coded picture of 256 colours, a byte a pixel, rather than 16 in four planes:
// the graphics mode byte of the register block's copy has the 256-colour shift. Only
// that block tells them apart.
inline bool colours_256() {
  return format::regblock::colours_256(
      state().payload.register_block[format::regblock::graphics_mode]);
}

// Bytes of one plane of a planar picture.
inline uint16_t plane_byte_count() { return header_word(format::header::plane_byte_count); }

// Copies the header at load image position `payload` and, when the mode byte says so,
// the register block behind the DAC table; notes where the DAC table and the streams
// lie. The copy's mode byte loses bit 7 (kept in header_mode_raw). Unless the planes go
// to a resident program's buffers, plane_count is cleared: only buffer mode reads it.
void load_picture_header(bool to_screen, ImageOffset payload = layout::payload_image_offset);

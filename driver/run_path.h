// The path decisions of a run, read from the shared state.
#pragma once

#include <stdint.h>

#include "driver/state.h"
#include "payload/picture_header.h"
#include "platform/platform.h"

// The load image begins right behind the 256-byte program segment prefix.
inline uint16_t image_segment() { return uint16_t(state().psp_segment + 0x10); }

// The resident capture program asks for quiet mode by writing 55AAh into the first
// word of the load image, the banner that served as the stack at entry.
constexpr uint16_t quiet_marker_value = 0x55AA;
inline bool quiet_mode() { return far_read16(image_segment(), 0) == quiet_marker_value; }

// Buffers of a resident capture program instead of the screen: the first plane tells.
inline bool buffer_mode() { return state().plane_segments[0] != screen_segment; }

inline bool line_coded() { return header_word(header::plane_byte_count) == 0xFFFF; }

// Bit 7 of the stored mode byte: a DAC table and a register block follow the header.
inline bool has_register_block() { return (state().header_mode_raw & 0x80) != 0; }

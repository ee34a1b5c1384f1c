// Line-coded pictures made for tests: the payload parts of a capture on a chipset, with
// its decoded lines coded in the simplest valid way.
#pragma once

#include <cstdint>
#include <vector>

#include "base/payload_format.h"
#include "builder/line_coded.h"
#include "builder/mode_registers.h"
#include "builder/payload.h"
#include "testing/fixtures.h"

namespace line_test {

using Bytes = std::vector<uint8_t>;

// Every pixel a run of count 1 (C1h, value): a valid coding of any line, whatever its
// values, two stream bytes a pixel.
inline Bytes one_run_per_pixel(const Bytes& line) {
  Bytes s;
  for (uint8_t v : line) {
    s.push_back(0xC1);
    s.push_back(v);
  }
  return s;
}

// `count` bytes of one value as runs of 63 and one shorter run: the line streams of
// flat bands, a few bytes a line, so that even thousands of lines load beside the viewer.
inline Bytes flat_runs(uint8_t value, unsigned count) {
  Bytes s;
  for (unsigned left = count; left > 0;) {
    const unsigned n = left < 63 ? left : 63;
    s.push_back(uint8_t(0xC0 | n));
    s.push_back(value);
    left -= n;
  }
  return s;
}

// The stream of a 16-colour line whose four plane rows of `row` bytes are each one value:
// plane k's row holds `value` XOR k.
inline Bytes flat_plane_rows(uint8_t value, unsigned row) {
  Bytes s;
  for (uint8_t k = 0; k < 4; ++k) {
    const Bytes part = flat_runs(uint8_t(value ^ k), row);
    s.insert(s.end(), part.begin(), part.end());
  }
  return s;
}

// A capture of `width` x `height` on chipset `captured_id` in its mode `mode`, with the
// fixtures' DAC table and a register block of 256 or 16 colours; the lines' streams
// one behind the other.
inline builder::PayloadParts line_parts(uint8_t mode, uint16_t width, uint16_t height,
                                        uint8_t captured_id, bool colours_256,
                                        const std::vector<Bytes>& streams) {
  builder::PayloadParts parts;
  parts.header.mode_byte = mode;
  parts.header.plane_byte_count = format::line_coded_mark;
  for (uint8_t i = 0; i < 16; ++i) parts.header.attribute_palette[i] = i;
  parts.header.set_width(width);
  parts.header.set_height(height);
  parts.header.set_capture_chipset_id(captured_id);
  parts.header.register_setup = 1;
  parts.header.max_x = uint16_t(width - 1);
  parts.header.max_y = uint16_t(height - 1);
  parts.header.bytes_per_line = colours_256 ? width : uint16_t(width / 8);
  parts.dac_table = builder::ega_colours_dac_table();
  builder::RegisterBlock block;
  block.graphics_mode = colours_256 ? 0x40 : 0x00;
  block.memory_mode = colours_256 ? 0x0E : 0x06;
  parts.registers = block;
  Bytes all;
  for (const Bytes& s : streams) all.insert(all.end(), s.begin(), s.end());
  parts.streams = {all};
  builder::settle_layout_fields(parts);
  return parts;
}

// A capture as `picexe build --mode WxHxC --chipset` makes it: bands of colour numbers,
// the chipset's mode number for the size, the fixtures' DAC table and the mode's
// register values.
inline builder::PayloadParts built_capture(const builder::LineCodedMode& mode, uint8_t chipset_id) {
  builder::PictureColours colours;
  colours.attribute_palette = builder::line_coded_attribute_palette(mode);
  colours.dac_table = builder::ega_colours_dac_table();
  colours.registers = builder::line_coded_registers(mode);
  return builder::line_coded_payload(
      mode, chipset_id, fixture::pattern_pixels(mode.width, mode.height, mode.colours), colours);
}

// The same picture without its DAC table and register block: bit 7 of the mode byte
// clear, the lines right behind the header.
inline builder::PayloadParts without_extras(builder::PayloadParts parts) {
  parts.dac_table.reset();
  parts.registers.reset();
  builder::settle_layout_fields(parts);
  return parts;
}

// Pixel values that differ from line to line and column to column, all 256 of them.
inline uint8_t varied_pixel(unsigned x, unsigned y) {
  return uint8_t(x * 7 + y * 13 + (x * y) % 5);
}

}  // namespace line_test

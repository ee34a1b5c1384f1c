// The picture payload as named fields: the 36-byte picture header, the optional DAC table
// and register block, and the compressed streams. Tools and tests build payloads from
// these records and read them back, so that no caller packs header bytes by hand.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/payload_format.h"

namespace builder {

struct PictureHeader {
  uint8_t mode_byte = 0;          // byte 0: mode number in bits 0-6, bit 7 = extras follow
  uint16_t plane_byte_count = 0;  // bytes 1-2: one decoded plane, FFFFh = line-coded
  std::array<uint8_t, 16> attribute_palette{};  // bytes 3-18
  uint8_t overscan = 0;                         // byte 19
  // Bytes 20-27. A planar picture keeps the compressed size of stream k in slot k; a
  // line-coded one keeps width, height and (low byte of slot 2) the chipset id there.
  std::array<uint16_t, 4> stream_sizes{};
  uint8_t register_setup = 0;   // byte 28
  uint16_t max_x = 0;           // bytes 29-30
  uint16_t max_y = 0;           // bytes 31-32
  uint8_t plane_count = 0;      // byte 33
  uint16_t bytes_per_line = 0;  // bytes 34-35

  uint8_t mode() const { return format::mode_number(mode_byte); }
  bool has_extras() const { return format::has_extras(mode_byte); }
  bool line_coded() const { return plane_byte_count == format::line_coded_mark; }

  // The line-coded view of bytes 20-25.
  uint16_t width() const { return stream_sizes[0]; }
  uint16_t height() const { return stream_sizes[1]; }
  uint8_t capture_chipset_id() const { return uint8_t(stream_sizes[2] & 0xFF); }
  void set_width(uint16_t w) { stream_sizes[0] = w; }
  void set_height(uint16_t h) { stream_sizes[1] = h; }
  void set_capture_chipset_id(uint8_t id) {
    stream_sizes[2] = uint16_t((stream_sizes[2] & 0xFF00) | id);
  }
};

std::array<uint8_t, format::header_bytes> encode_header(const PictureHeader& h);
PictureHeader decode_header(std::span<const uint8_t, format::header_bytes> bytes);

// The captured VGA registers behind the DAC table, in their stored order.
struct RegisterBlock {
  std::array<uint8_t, format::regblock::crtc_registers> crtc{};  // CRT controller 00h-18h
  uint8_t attribute_mode = 0;                                    // attribute controller 10h
  uint8_t graphics_mode = 0;  // graphics controller 05h; bit 6 = 256-colour shift
  uint8_t misc_output = 0;
  uint8_t enable_set_reset = 0;  // graphics controller 01h
  uint8_t data_rotate = 0;       // graphics controller 03h
  uint8_t read_map_select = 0;   // graphics controller 04h
  uint8_t clocking_mode = 0;     // sequencer 01h
  uint8_t memory_mode = 0;       // sequencer 04h; bit 3 = chain 4

  bool colours_256() const { return format::regblock::colours_256(graphics_mode); }
  bool chain4() const { return (memory_mode & format::regblock::memory_mode_chain4) != 0; }
};

std::array<uint8_t, format::register_block_bytes> encode_registers(const RegisterBlock& r);
RegisterBlock decode_registers(std::span<const uint8_t, format::register_block_bytes> bytes);

// 256 DAC colours, red, green, blue each, 6-bit intensities.
using DacTable = std::array<uint8_t, format::dac_table_bytes>;

// A payload in its parts. assemble_payload writes exactly what is given, consistent or
// not, so that damaged payloads can be made as easily as good ones.
struct PayloadParts {
  PictureHeader header;
  std::optional<DacTable> dac_table;
  std::optional<RegisterBlock> registers;
  std::vector<std::vector<uint8_t>> streams;  // written one behind the other
};

std::vector<uint8_t> assemble_payload(const PayloadParts& parts);

// Makes the layout fields agree with the parts: bit 7 of the mode byte set exactly when
// both the DAC table and the register block are there, and, for a planar picture,
// stream_sizes slot k the length of stream k (at most four streams, each below 64K but
// the one of a single-stream picture, below).
// A mode 0Fh picture with exactly two streams (planes 0 and 2) gets the two-stream
// layout instead: slot 1 the length of the plane-0 stream, which is the distance from
// its start to the plane-2 stream that the viewer reads; slot 2 the length of the
// plane-2 stream; slots 0 and 3 zero. Read as a chain of four streams, the slots then
// still place plane 2 where the viewer finds it and add up to the stream bytes.
// A picture of a single stream longer than FFFFh bytes gets FFFFh in slot 0: the viewer
// finds that stream without a slot, and the stream then runs to the end of the file.
// Throws std::invalid_argument when the parts cannot be described by the header.
void settle_layout_fields(PayloadParts& parts);

// Slot 0 of a single-stream picture whose stream is longer than a slot holds.
constexpr uint16_t single_stream_slot_full = 0xFFFF;

// Codes one decoded plane as a plane stream: groups of a flag byte and up to eight items,
// flag bit i set for a run (count, value) and clear for a literal. Every repetition of
// two or more equal bytes becomes a run, runs longer than 255 are split, and the flag
// bits behind the last item stay 0.
std::vector<uint8_t> encode_plane_stream(std::span<const uint8_t> plane);

}  // namespace builder

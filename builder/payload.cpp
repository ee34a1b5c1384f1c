/*
 * Turns picture header and register records into fixed byte layouts and back, joins the parts of a
 * payload, and run-codes single planes. A builder fills PayloadParts, calls settle_layout_fields
 * so that the mode byte and size slots match the parts, then assemble_payload to get the bytes.
 * assemble_payload does no checking of its own, so skipping the settling step writes the header as
 * it stands. The encode and decode functions share the offsets in format::, and a change to one
 * side needs the same change to the other.
 */
#include "builder/payload.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>

#include "base/payload_format.h"

namespace builder {

namespace {

// Stores the low byte first whatever the host's byte order: 1234h becomes 34h 12h. Two bytes must
// be writable at the pointer.
void put16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v & 0xFF);
  at[1] = uint8_t(v >> 8);
}

uint16_t get16(const uint8_t* at) { return format::read_word(at, 0); }

}  // namespace

std::array<uint8_t, format::header_bytes> encode_header(const PictureHeader& h) {
  // Zero-filled first, so a byte that no field covers is written as 0.
  std::array<uint8_t, format::header_bytes> b{};
  b[format::header::mode_byte] = h.mode_byte;
  put16(&b[format::header::plane_byte_count], h.plane_byte_count);
  for (size_t i = 0; i < h.attribute_palette.size(); ++i)
    b[format::header::attribute_palette + i] = h.attribute_palette[i];
  b[format::header::overscan] = h.overscan;
  // Slots are two bytes apart: with the first at byte 20, slot 3 lands in bytes 26-27.
  for (size_t k = 0; k < h.stream_sizes.size(); ++k)
    put16(&b[format::header::stream_sizes + 2 * k], h.stream_sizes[k]);
  b[format::header::register_setup] = h.register_setup;
  put16(&b[format::header::max_x], h.max_x);
  put16(&b[format::header::max_y], h.max_y);
  b[format::header::plane_count] = h.plane_count;
  put16(&b[format::header::bytes_per_line], h.bytes_per_line);
  return b;
}

// The fixed-extent span puts the length in the type, so no size test is needed here. Values are
// taken over unjudged: a damaged header decodes too.
PictureHeader decode_header(std::span<const uint8_t, format::header_bytes> b) {
  PictureHeader h;
  h.mode_byte = b[format::header::mode_byte];
  h.plane_byte_count = get16(&b[format::header::plane_byte_count]);
  for (size_t i = 0; i < h.attribute_palette.size(); ++i)
    h.attribute_palette[i] = b[format::header::attribute_palette + i];
  h.overscan = b[format::header::overscan];
  for (size_t k = 0; k < h.stream_sizes.size(); ++k)
    h.stream_sizes[k] = get16(&b[format::header::stream_sizes + 2 * k]);
  h.register_setup = b[format::header::register_setup];
  h.max_x = get16(&b[format::header::max_x]);
  h.max_y = get16(&b[format::header::max_y]);
  h.plane_count = b[format::header::plane_count];
  h.bytes_per_line = get16(&b[format::header::bytes_per_line]);
  return h;
}

std::array<uint8_t, format::register_block_bytes> encode_registers(const RegisterBlock& r) {
  std::array<uint8_t, format::register_block_bytes> b{};
  // The array index is the CRT controller register number, so the order must not change.
  for (size_t i = 0; i < r.crtc.size(); ++i) b[format::regblock::crtc_first + i] = r.crtc[i];
  b[format::regblock::attribute_mode] = r.attribute_mode;
  b[format::regblock::graphics_mode] = r.graphics_mode;
  b[format::regblock::misc_output] = r.misc_output;
  b[format::regblock::enable_set_reset] = r.enable_set_reset;
  b[format::regblock::data_rotate] = r.data_rotate;
  b[format::regblock::read_map_select] = r.read_map_select;
  b[format::regblock::clocking_mode] = r.clocking_mode;
  b[format::regblock::memory_mode] = r.memory_mode;
  return b;
}

RegisterBlock decode_registers(std::span<const uint8_t, format::register_block_bytes> b) {
  RegisterBlock r;
  for (size_t i = 0; i < r.crtc.size(); ++i) r.crtc[i] = b[format::regblock::crtc_first + i];
  r.attribute_mode = b[format::regblock::attribute_mode];
  r.graphics_mode = b[format::regblock::graphics_mode];
  r.misc_output = b[format::regblock::misc_output];
  r.enable_set_reset = b[format::regblock::enable_set_reset];
  r.data_rotate = b[format::regblock::data_rotate];
  r.read_map_select = b[format::regblock::read_map_select];
  r.clocking_mode = b[format::regblock::clocking_mode];
  r.memory_mode = b[format::regblock::memory_mode];
  return r;
}

std::vector<uint8_t> assemble_payload(const PayloadParts& parts) {
  std::vector<uint8_t> out;
  // Appends by resizing first: gcc 12 at -O3 warns falsely on vector::insert here.
  const auto append = [&out](std::span<const uint8_t> bytes) {
    // The old length is taken before the resize and out.begin() after it, because growing the
    // vector may move its buffer.
    const size_t at = out.size();
    out.resize(at + bytes.size());
    std::copy(bytes.begin(), bytes.end(), out.begin() + std::ptrdiff_t(at));
  };
  append(encode_header(parts.header));
  // An absent part takes no bytes at all, so only bit 7 of the mode byte tells a reader whether
  // the streams start right behind the header.
  if (parts.dac_table) append(*parts.dac_table);
  if (parts.registers) append(encode_registers(*parts.registers));
  for (const auto& s : parts.streams) append(s);
  return out;
}

// Works on the header in place and needs the mode number, plane_byte_count and the streams to be
// set already. If a stream check throws, bit 7 has been updated but the slots are untouched.
void settle_layout_fields(PayloadParts& parts) {
  if (parts.dac_table.has_value() != parts.registers.has_value())
    throw std::invalid_argument(
        "a DAC table and a register block come together: give both or neither");
  if (parts.dac_table)
    parts.header.mode_byte |= format::extras_bit;
  else
    parts.header.mode_byte &= uint8_t(~format::extras_bit);

  // In a line-coded picture these slots hold width, height and chipset id, which stream lengths
  // would overwrite.
  if (parts.header.line_coded()) return;
  if (parts.streams.size() > parts.header.stream_sizes.size())
    throw std::invalid_argument("a planar picture has at most four streams, not " +
                                std::to_string(parts.streams.size()));
  auto& slots = parts.header.stream_sizes;
  // The viewer finds stream 0 at the stream start and reads a slot only to find the
  // stream behind it: the one stream of a single-stream picture may pass 64K (noise in
  // mode 13h does), and its slot then holds FFFFh, the most it can.
  if (parts.streams.size() == 1 && parts.streams[0].size() > single_stream_slot_full) {
    slots[0] = single_stream_slot_full;
    return;
  }
  // All lengths are checked before any slot is written, since the narrowing casts below would turn
  // 65536 into 0.
  for (size_t k = 0; k < parts.streams.size(); ++k)
    if (parts.streams[k].size() > 0xFFFF)
      throw std::invalid_argument(
          "stream " + std::to_string(k) + " of " + std::to_string(parts.streams.size()) + " is " +
          std::to_string(parts.streams[k].size()) + " bytes, more than a size slot holds");
  // Streams of 1000 and 700 bytes give slots 0, 1000, 700, 0.
  if (parts.header.mode() == format::video_mode::monochrome_graphics && parts.streams.size() == 2) {
    slots = {0, uint16_t(parts.streams[0].size()), uint16_t(parts.streams[1].size()), 0};
    return;
  }
  // Slots without a stream keep what the caller left there, zero in a fresh header.
  for (size_t k = 0; k < parts.streams.size(); ++k) slots[k] = uint16_t(parts.streams[k].size());
}

// AA AA AA 05 becomes 01 03 AA 05: flag bit 0 marks the run of three, and bit 1 stays clear for
// the literal. An empty plane gives an empty stream.
std::vector<uint8_t> encode_plane_stream(std::span<const uint8_t> plane) {
  std::vector<uint8_t> out;
  size_t flag_at = 0;
  int item = 8;  // items in the current group; 8 opens a new group
  size_t i = 0;
  while (i < plane.size()) {
    // A flag byte is opened only when an item is waiting, so a stream whose last group is full
    // does not end in an empty group. Its position is kept as an index because push_back may move
    // the buffer.
    if (item == 8) {
      flag_at = out.size();
      out.push_back(0);
      item = 0;
    }
    // The count must fit one byte: 300 equal bytes become runs of 255 and 45, while 256 become a
    // run of 255 and a literal.
    size_t run = 1;
    while (i + run < plane.size() && run < 255 && plane[i + run] == plane[i]) ++run;
    if (run >= 2) {
      out[flag_at] = uint8_t(out[flag_at] | (1u << item));
      out.push_back(uint8_t(run));
      out.push_back(plane[i]);
    } else {
      out.push_back(plane[i]);
    }
    i += run;
    ++item;
  }
  return out;
}

}  // namespace builder

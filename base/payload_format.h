// The vocabulary of a picture payload: byte numbers of the picture header and of the
// register block, the bits and marks that steer a run, the video modes the format names,
// the chipset ids stored in it and the coding of a line-coded picture's items. The viewer stub, the
// builder, the host runner and the benchmarks all read the payload through these names. This header
// includes nothing, so that any of them, and the assembly-free parts of the emulated PC, can use it
// without taking in anything else.
#pragma once

namespace format {

using byte_number = unsigned char;
using byte_value = unsigned char;
using word_value = unsigned short;

// Sizes of the three blocks at the start of the payload: the picture header, then, when
// the mode byte's extras bit is set, the DAC table and the register block.
constexpr unsigned header_bytes = 36;
constexpr unsigned dac_table_bytes = 256 * 3;
constexpr unsigned register_block_bytes = 33;
// What the extras bit adds between the header and the streams.
constexpr unsigned extras_bytes = dac_table_bytes + register_block_bytes;

// Mode byte (header byte 0):
//   x--- ----  extras: a DAC table and a register block follow the header
//   -xxx xxxx  the video mode number of the capture
constexpr byte_value extras_bit = 0x80;
constexpr byte_value mode_number_bits = 0x7F;
constexpr byte_value mode_number(byte_value mode_byte) {
  return byte_value(mode_byte & mode_number_bits);
}
constexpr bool has_extras(byte_value mode_byte) { return (mode_byte & extras_bit) != 0; }

// Plane byte count (header bytes 1-2) of a line-coded picture; any other value makes a
// planar picture and is the decoded size of one plane.
constexpr word_value line_coded_mark = 0xFFFF;

// Header byte 28 that has the register block programmed after the mode set.
constexpr byte_value register_setup_program = 9;

// Byte numbers of the fields of the 36-byte picture header. Bytes 20-27 are four
// stream size slots in a planar picture and the geometry and capture chipset of a
// line-coded one.
namespace header {
constexpr byte_number mode_byte = 0;
constexpr byte_number plane_byte_count = 1;
constexpr byte_number attribute_palette = 3;  // palette registers 00h-0Fh
constexpr byte_number overscan = 19;
constexpr byte_number stream_sizes = 20;  // four 16-bit slots (planar picture)
constexpr byte_number width = 20;         // line-coded picture
constexpr byte_number height = 22;
constexpr byte_number capture_chipset_id = 24;
constexpr byte_number register_setup = 28;
constexpr byte_number max_x = 29;
constexpr byte_number max_y = 31;
constexpr byte_number plane_count = 33;
constexpr byte_number bytes_per_line = 34;

constexpr unsigned palette_registers = 16;
constexpr unsigned stream_slots = 4;
constexpr byte_number stream_size_slot(unsigned k) { return byte_number(stream_sizes + 2 * k); }
}  // namespace header

// Byte numbers in the 33-byte register block.
namespace regblock {
constexpr byte_number crtc_first = 0;  // CRT controller registers 00h-18h, in index order
constexpr unsigned crtc_registers = 25;
constexpr byte_number attribute_mode = 25;    // attribute mode control, index 10h
constexpr byte_number graphics_mode = 26;     // graphics controller mode, index 05h
constexpr byte_number misc_output = 27;       // miscellaneous output
constexpr byte_number enable_set_reset = 28;  // graphics controller index 01h
constexpr byte_number data_rotate = 29;       // graphics controller index 03h
constexpr byte_number read_map_select = 30;   // graphics controller index 04h
constexpr byte_number clocking_mode = 31;     // sequencer index 01h
constexpr byte_number memory_mode = 32;       // sequencer index 04h

// Graphics mode, bit 6: 256-colour shift; set marks a 256-colour picture.
constexpr byte_value graphics_mode_256_colours = 0x40;
constexpr bool colours_256(byte_value graphics_mode_value) {
  return (graphics_mode_value & graphics_mode_256_colours) != 0;
}
// Memory mode, bit 3: chain 4; set marks a planar picture held as one stream.
constexpr byte_value memory_mode_chain4 = 0x08;
}  // namespace regblock

// The video modes the format and its readers treat apart.
namespace video_mode {
constexpr byte_value colour_text = 0x03;
constexpr byte_value monochrome_text = 0x07;
constexpr byte_value ega_320x200 = 0x0D;
constexpr byte_value ega_640x200 = 0x0E;
constexpr byte_value monochrome_graphics = 0x0F;  // 640x350, planes 0 and 2
constexpr byte_value ega_640x350 = 0x10;
constexpr byte_value vga_640x480_mono = 0x11;  // one plane
constexpr byte_value vga_640x480 = 0x12;
constexpr byte_value vga_320x200_256 = 0x13;  // one plane through chain 4
}  // namespace video_mode

// Chipset ids (header byte 24 of a line-coded picture, and the columns of the super-VGA
// mode tables). 5 is only ever a passing value of the identification.
namespace chipset {
constexpr byte_value none = 0;
constexpr byte_value ati = 1;
constexpr byte_value everex = 2;
constexpr byte_value trident = 3;
constexpr byte_value video_seven = 4;
constexpr byte_value video_seven_registers_only = 5;
constexpr byte_value paradise = 6;
constexpr byte_value chips = 7;
constexpr byte_value et3000 = 8;
constexpr byte_value et4000 = 9;
constexpr byte_value ahead_a = 10;
constexpr byte_value ahead_b = 11;
constexpr byte_value oak = 12;
constexpr byte_value last = oak;
}  // namespace chipset

// A little-endian word at byte `at` of a header or block.
constexpr word_value read_word(const byte_value* bytes, unsigned at) {
  return word_value(bytes[at] | bytes[at + 1] << 8);
}

// Payload offset of the first stream byte.
constexpr unsigned stream_offset(bool extras) { return header_bytes + (extras ? extras_bytes : 0); }

// The items of a line-coded picture's stream. Each line of pixels is a row of items,
// one byte each but a run, which is two:
//   00h-C0h    a literal: the byte is one pixel
//   C1h-FFh    xx-- ----  run mark (11b)
//              --xx xxxx  a run's count, 1 to 63 pixels of the value in the next byte
// A pixel above C0h is therefore a run of one; C0h, which would be a run of none, is a
// literal.
namespace line_item {
constexpr byte_value largest_literal = 0xC0;
constexpr byte_value run_mark = 0xC0;
constexpr byte_value run_count_bits = 0x3F;
constexpr unsigned longest_run = run_count_bits;
// The most bytes one item reads: a run's byte and its value.
constexpr unsigned max_item_bytes = 2;

constexpr bool is_run(byte_value b) { return b > largest_literal; }
constexpr byte_value run_count(byte_value run) { return byte_value(run & run_count_bits); }
// The first byte of a run of `count` (1 to longest_run) pixels.
constexpr byte_value run_byte(unsigned count) { return byte_value(run_mark | count); }
}  // namespace line_item

}  // namespace format

// The EGA/VGA register files as the viewer reaches them: fixed ports, an index type per
// register file so that an index of one file cannot be given to another (nor a value in
// its place), and for each file a read, a write and a mask (read-modify-write). Indexed
// writes are the usual one 16-bit port write of index (low byte) and value (high byte).
// The index types take any 8-bit index, so that a chipset's extension registers are
// written with the same helpers: Seq(0x0B), Gc(0x09), Crtc(0x33).
//
// The indexed and attribute helpers are always inlined: as a call, the port, index and
// value would travel as 32-bit arguments, which take more code than the port accesses
// themselves.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

namespace vga {

constexpr Port attribute_port = port(0x3C0);  // index and data, one after the other
constexpr Port attribute_data_read = port(0x3C1);
constexpr Port misc_output_write = port(0x3C2);
constexpr Port misc_output_read = port(0x3CC);
constexpr Port sequencer_port = port(0x3C4);  // index; data at 3C5h
constexpr Port sequencer_data = port(0x3C5);
constexpr Port dac_read_index = port(0x3C7);
constexpr Port dac_write_index = port(0x3C8);
constexpr Port dac_data = port(0x3C9);
constexpr Port graphics_port = port(0x3CE);  // index; data at 3CFh
constexpr Port graphics_data = port(0x3CF);

// The CRT controller and input status 1 move with the display: 3B4h/3BAh on a
// monochrome one, 3D4h/3DAh on a colour one. Each has a type of its own.
enum class CrtcPort : uint16_t {};
enum class StatusPort : uint16_t {};
constexpr CrtcPort monochrome_crtc = CrtcPort(0x3B4);
constexpr CrtcPort colour_crtc = CrtcPort(0x3D4);
constexpr Port index_port(CrtcPort p) { return port(uint16_t(p)); }
constexpr Port data_port(CrtcPort p) { return port(uint16_t(uint16_t(p) + 1)); }
constexpr Port input_port(StatusPort p) { return port(uint16_t(p)); }
// Input status 1 lies at offset Ah of the CRT controller's group of ports.
constexpr StatusPort status_port_of(uint16_t crtc_port) {
  return StatusPort(uint16_t((crtc_port & 0xFFF0) | 0x000A));
}

enum class Seq : uint8_t {
  reset = 0x00,
  clocking_mode = 0x01,
  map_mask = 0x02,
  memory_mode = 0x04,
};

enum class Gc : uint8_t {
  enable_set_reset = 0x01,
  data_rotate = 0x03,
  read_map_select = 0x04,
  mode = 0x05,
  miscellaneous = 0x06,
};

enum class Crtc : uint8_t {
  vertical_retrace_end = 0x11,
};
constexpr Crtc crtc_register(uint8_t i) { return Crtc(i); }

// Attribute controller indexes: the 16 palette registers are 00h-0Fh.
enum class Attr : uint8_t {
  mode_control = 0x10,
  overscan = 0x11,
};
constexpr Attr palette_register(uint8_t i) { return Attr(i); }

// Attribute index written with this bit set hands the palette back to the display
// (the screen shows video memory); with it clear the screen is blank and the palette
// registers can be reached.
constexpr uint8_t palette_address_source = 0x20;

// Input status 1, bit 3: a vertical retrace is in progress.
constexpr uint8_t vertical_retrace = 0x08;

// Sequencer clocking mode, bit 5: screen off (refresh of the display stops, memory
// stays reachable at full speed).
constexpr uint8_t clocking_screen_off = 0x20;

// Sequencer map mask: one bit per plane.
constexpr uint8_t all_planes = 0x0F;
constexpr uint8_t plane_bit(uint8_t k) { return uint8_t(1 << k); }

inline uint8_t read_status(StatusPort p) { return port_in8(input_port(p)); }

// One register file behind an index port with its data port one above.
[[gnu::always_inline]] inline void indexed_write(Port index, uint8_t i, uint8_t value) {
  port_out_pair(index, i, value);
}
[[gnu::always_inline]] inline uint8_t indexed_read(Port index, uint8_t i) {
  port_out8(index, i);
  return port_in8(port(uint16_t(port_number(index) + 1)));
}
// The bits of `keep` as they are, the others from `set`.
[[gnu::always_inline]] inline void indexed_mask(Port index, uint8_t i, uint8_t keep, uint8_t set) {
  indexed_write(index, i, uint8_t((indexed_read(index, i) & keep) | set));
}

inline void seq_write(Seq i, uint8_t value) { indexed_write(sequencer_port, uint8_t(i), value); }
inline uint8_t seq_read(Seq i) { return indexed_read(sequencer_port, uint8_t(i)); }
inline void seq_mask(Seq i, uint8_t keep, uint8_t set) {
  indexed_mask(sequencer_port, uint8_t(i), keep, set);
}

inline void gc_write(Gc i, uint8_t value) { indexed_write(graphics_port, uint8_t(i), value); }
inline uint8_t gc_read(Gc i) { return indexed_read(graphics_port, uint8_t(i)); }
inline void gc_mask(Gc i, uint8_t keep, uint8_t set) {
  indexed_mask(graphics_port, uint8_t(i), keep, set);
}

inline void crtc_write(CrtcPort p, Crtc i, uint8_t value) {
  indexed_write(index_port(p), uint8_t(i), value);
}
inline uint8_t crtc_read(CrtcPort p, Crtc i) { return indexed_read(index_port(p), uint8_t(i)); }
inline void crtc_mask(CrtcPort p, Crtc i, uint8_t keep, uint8_t set) {
  indexed_mask(index_port(p), uint8_t(i), keep, set);
}

// The miscellaneous output register, read at 3CCh and written at 3C2h: the bits of
// `keep` as they are, the others from `set`.
inline void misc_mask(uint8_t keep, uint8_t set) {
  port_out8(misc_output_write, uint8_t((port_in8(misc_output_read) & keep) | set));
}

// Each resets the flip-flop with a status read, then gives the index (palette address
// source clear: the display stays blanked) and the value, or reads the value.
[[gnu::always_inline]] inline void attr_write(StatusPort s, Attr i, uint8_t value) {
  read_status(s);
  port_out8(attribute_port, uint8_t(i));
  port_out8(attribute_port, value);
}
[[gnu::always_inline]] inline uint8_t attr_read(StatusPort s, Attr i) {
  read_status(s);
  port_out8(attribute_port, uint8_t(i));
  return port_in8(attribute_data_read);
}

}  // namespace vga

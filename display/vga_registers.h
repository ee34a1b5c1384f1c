// The EGA/VGA register files as the viewer writes them: fixed ports, an index type per
// register file so that an index of one file cannot be given to another, and the
// usual one 16-bit port write of index (low byte) and value (high byte).
#pragma once

#include <stdint.h>

#include "driver/state.h"
#include "platform/platform.h"

namespace vga {

constexpr Port attribute_port = port(0x3C0);  // index and data, one after the other
constexpr Port attribute_data_read = port(0x3C1);
constexpr Port misc_output_write = port(0x3C2);
constexpr Port sequencer_port = port(0x3C4);  // index; data at 3C5h
constexpr Port sequencer_data = port(0x3C5);
constexpr Port dac_read_index = port(0x3C7);
constexpr Port dac_write_index = port(0x3C8);
constexpr Port dac_data = port(0x3C9);
constexpr Port graphics_port = port(0x3CE);  // index; data at 3CFh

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
};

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

// Sequencer memory mode, bit 3: chain 4.
constexpr uint8_t memory_mode_chain4 = 0x08;

inline Port status_port() { return port(state().status_port); }
inline uint8_t read_status() { return port_in8(status_port()); }

inline void seq_write(Seq i, uint8_t value) {
  port_out16(sequencer_port, uint16_t(value << 8 | uint8_t(i)));
}

inline uint8_t seq_read(Seq i) {
  port_out8(sequencer_port, uint8_t(i));
  return port_in8(sequencer_data);
}

inline void gc_write(Gc i, uint8_t value) {
  port_out16(graphics_port, uint16_t(value << 8 | uint8_t(i)));
}

// The CRT controller's index port: 3B4h or 3D4h, with data one above.
inline void crtc_write(Port crtc, uint8_t index, uint8_t value) {
  port_out16(crtc, uint16_t(value << 8 | index));
}

// Resets the flip-flop with a status read, then index (palette address source clear:
// the display stays blanked) and value.
inline void attr_write(Attr i, uint8_t value) {
  read_status();
  port_out8(attribute_port, uint8_t(i));
  port_out8(attribute_port, value);
}

inline uint8_t attr_read(Attr i) {
  read_status();
  port_out8(attribute_port, uint8_t(i));
  return port_in8(attribute_data_read);
}

}  // namespace vga

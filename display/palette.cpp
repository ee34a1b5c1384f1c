#include "display/palette.h"

#include "display/screen_control.h"
#include "payload/image_reader.h"
#include "payload/picture_header.h"
#include "platform/bios_calls.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t palette_registers = format::header::palette_registers;
constexpr uint8_t six_bits = 0x3F;

// Where the record lies, or false when it would not fit in the program's memory (a
// planar picture in a memory block that ends within 785 bytes of the stream start):
// then there is neither a save nor a restore. The stream area begins in the first 64K
// of the load image.
bool palette_record(FarPtr& at) {
  const ViewerState& st = state();
  if (line_coded()) {
    at = FarPtr{0, st.driver.work_segment};
    return true;
  }
  if (st.payload.stream_ptr + 256 + saved_palette_bytes > program_block_bytes()) return false;
  at = FarPtr{uint16_t(st.payload.stream_ptr), image_segment()};
  return true;
}

// Sends `groups` groups of `per_group` DAC bytes from the source window, each group
// begun while a vertical retrace is in progress. Bytes at or past `available` are sent
// as 0. Inlined in its two callers: with their constant counts each copy is shorter
// than a call with four arguments and the loops it would run.
__attribute__((always_inline)) inline void send_dac_bytes(uint16_t off, uint8_t groups,
                                                          uint8_t per_group, uint16_t available) {
  uint16_t sent = 0;
  for (uint8_t g = 0; g < groups; ++g) {
    wait_in_retrace();
    for (uint8_t i = 0; i < per_group; ++i, ++sent)
      port_out8(vga::dac_data, sent < available ? source_next8(off) : 0);
  }
}

}  // namespace

void show_picture(void (*hand_over_palette)()) {
  const ViewerState& st = state();
  const vga::StatusPort status = status_port();
  wait_retrace_start();
  blank_display();
  save_palette();
  wait_retrace_start();
  blank_display();
  hand_over_palette();

  const uint8_t* header = st.payload.picture_header;
  for (uint8_t i = 0; i < palette_registers; ++i)
    vga::attr_write(status, vga::palette_register(i),
                    header[format::header::attribute_palette + i] & six_bits);
  vga::attr_write(status, vga::Attr::overscan, header[format::header::overscan]);
  blank_display();

  if (has_register_block() && st.adapter.is_vga) {
    bios_switch(BiosSwitch::video_refresh, false);
    // The table is read where it lies; a payload that ends inside it gives black for
    // the colours that are missing.
    const uint32_t end = image_end();
    const ImageOffset at = st.payload.dac_table_ptr;
    const uint32_t available = at < end ? end - at : 0;
    port_out8(vga::dac_write_index, 0);
    select_source(image_segment());
    send_dac_bytes(
        uint16_t(at), 16, 16 * 3,
        uint16_t(available < format::dac_table_bytes ? available : format::dac_table_bytes));
    port_out8(vga::dac_write_index, 0);
  }
  if (st.adapter.is_vga) screen_on();

  blank_display();
  select_all_planes();
  enable_display();
}

void save_palette() {
  const ViewerState& st = state();
  if (st.display.palette_save_disabled || !st.adapter.is_vga) return;
  FarPtr at;
  if (!palette_record(at)) return;
  const vga::StatusPort status = status_port();
  select_target(at.seg);
  uint16_t off = at.off;
  for (uint8_t i = 0; i < palette_registers; ++i)
    target_write8(off++, vga::attr_read(status, vga::palette_register(i)));
  target_write8(off++, vga::attr_read(status, vga::Attr::overscan));

  port_out8(vga::dac_read_index, 0);
  for (uint8_t g = 0; g < 32; ++g) {
    wait_in_retrace();
    for (uint8_t i = 0; i < 8 * 3; ++i) target_write8(off++, port_in8(vga::dac_data) & six_bits);
  }
}

void restore_palette() {
  if (!state().adapter.is_vga) return;
  wait_retrace_start();
  blank_display();
  bios_switch(BiosSwitch::video_refresh, false);
  FarPtr at;
  if (palette_record(at)) {
    const vga::StatusPort status = status_port();
    select_source(at.seg);
    uint16_t off = at.off;
    for (uint8_t i = 0; i < palette_registers; ++i)
      vga::attr_write(status, vga::palette_register(i), source_next8(off) & six_bits);
    vga::attr_write(status, vga::Attr::overscan, source_next8(off));
    blank_display();
    port_out8(vga::dac_write_index, 0);
    send_dac_bytes(off, 32, 8 * 3, 256 * 3);
  }
  screen_on();
}

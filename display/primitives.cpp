#include "display/primitives.h"

#include "display/vga_registers.h"
#include "driver/state.h"
#include "platform/platform.h"

namespace {

// With the one at A000h, the window that covers every place where an EGA or VGA maps
// its memory (monochrome text at B000h, colour text at B800h).
constexpr uint16_t upper_window_segment = 0xB000;
constexpr uint16_t words_per_64k = 0x8000;

// 256 colours of red, green and blue, all 0, for the BIOS to load.
constexpr uint8_t black_dac_table[256 * 3] = {};

void clear_window(uint16_t seg) {
  select_target(seg);
  uint16_t off = 0;
  target_fill16(off, words_per_64k, 0);
}

}  // namespace

void wait_retrace_start() {
  while (vga::read_status() & vga::vertical_retrace) {
  }
  while (!(vga::read_status() & vga::vertical_retrace)) {
  }
}

void wait_in_retrace() {
  while (!(vga::read_status() & vga::vertical_retrace)) {
  }
}

void blank_display() {
  vga::read_status();
  port_out8(vga::attribute_port, 0x00);
}

// The status read that ends the wait leaves the flip-flop at the index.
void enable_display() {
  wait_retrace_start();
  port_out8(vga::attribute_port, vga::palette_address_source);
}

void screen_off() {
  const uint8_t clocking = vga::seq_read(vga::Seq::clocking_mode);
  vga::seq_write(vga::Seq::clocking_mode, uint8_t(clocking | vga::clocking_screen_off));
}

void screen_on() { bios_switch(BiosSwitch::video_refresh, true); }

void select_all_planes() { vga::seq_write(vga::Seq::map_mask, 0x0F); }

void clear_video_memory() {
  select_all_planes();
  clear_window(screen_segment);
  clear_window(upper_window_segment);
}

void zero_dac() {
  Regs r{};
  r.ax = 0x1012;
  r.bx = 0;
  r.cx = 256;
  const FarPtr table = data_address(black_dac_table);
  r.es = table.seg;
  r.dx = table.off;
  int_call(0x10, r);
}

void bios_switch(BiosSwitch what, bool on) {
  Regs r{};
  r.ah = 0x12;
  r.al = on ? 0x00 : 0x01;
  r.bl = uint8_t(what);
  int_call(0x10, r);
}

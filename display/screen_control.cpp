#include "display/screen_control.h"

#include "platform/bios_calls.h"
#include "platform/platform.h"

namespace {

// With the one at A000h, the window that covers every place where an EGA or VGA maps
// its memory (monochrome text at B000h, colour text at B800h).
constexpr uint16_t upper_window_segment = 0xB000;
constexpr uint16_t words_per_64k = 0x8000;

// 256 colours of red, green and blue, all 0, for the BIOS to load. Byte-aligned: the
// compiler would otherwise align so large an array to 32 bytes and pad the stub for it.
__attribute__((aligned(1))) constexpr uint8_t black_dac_table[256 * 3] = {};

void clear_window(uint16_t seg) {
  select_target(seg);
  uint16_t off = 0;
  target_fill16(off, words_per_64k, 0);
}

bool in_retrace(vga::StatusPort status) {
  return (vga::read_status(status) & vga::vertical_retrace) != 0;
}

}  // namespace

void wait_retrace_start() {
  const vga::StatusPort status = status_port();
  while (in_retrace(status)) {
  }
  while (!in_retrace(status)) {
  }
}

void wait_in_retrace() {
  const vga::StatusPort status = status_port();
  while (!in_retrace(status)) {
  }
}

void blank_display() {
  vga::read_status(status_port());
  port_out8(vga::attribute_port, 0x00);
}

// The status read that ends the wait leaves the flip-flop at the index.
void enable_display() {
  wait_retrace_start();
  port_out8(vga::attribute_port, vga::palette_address_source);
}

void screen_off() { vga::seq_mask(vga::Seq::clocking_mode, 0xFF, vga::clocking_screen_off); }

void screen_on() { bios_switch(BiosSwitch::video_refresh, true); }

void select_all_planes() { vga::seq_write(vga::Seq::map_mask, vga::all_planes); }

void clear_video_memory() {
  select_all_planes();
  clear_window(screen_segment);
  clear_window(upper_window_segment);
}

void zero_dac() { bios_load_dac_block(0, 256, data_address(black_dac_table)); }

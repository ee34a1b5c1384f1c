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

// Every EGA and VGA mode has a vertical retrace in each frame, at least 50 a second. A
// wait that sees the BIOS's timer tick twice (55 to 110 ms) without the retrace it waits
// for will not see it: the status port does not answer (it reads FFh where a register
// block has moved the CRT controller to the other address), or the CRT controller's
// values give no retrace. That wait gives up, and every later one after its first read.
// Only changes of the tick count are counted, so its wrap at midnight does not matter.
constexpr uint8_t ticks_before_giving_up = 2;

// Polls input status 1 within that bound until a read finds a retrace in progress: with
// `ends` 1 any such read, with `ends` 0 only one after a read outside a retrace (the
// start of a retrace). Every wait reads the port at least once, which also resets the
// attribute flip-flop.
void await_retrace(uint8_t ends) {
  ViewerState::Display& st = state().display;
  st.retrace_tick = bios_tick_low();
  for (;;) {
    const uint8_t in_retrace = vga::read_status(status_port()) & vga::vertical_retrace;
    if (st.vain_retrace_ticks >= ticks_before_giving_up) return;
    if (!in_retrace) {
      ends = 1;
    } else if (ends) {
      st.vain_retrace_ticks = 0;
      return;
    }
    const uint8_t now = bios_tick_low();
    if (now == st.retrace_tick) continue;
    st.retrace_tick = now;
    ++st.vain_retrace_ticks;
  }
}

}  // namespace

void wait_retrace_start() { await_retrace(0); }

// Out of line, so that the DAC loops around it call it rather than take in the poll.
__attribute__((noinline)) void wait_in_retrace() { await_retrace(1); }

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

void zero_dac() {
  bios_load_dac_block(0, 256, data_address(black_dac_table, sizeof black_dac_table));
}

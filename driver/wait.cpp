/*
 * Holds the picture in two phases and turns the way the wait ends into the exit code. The first
 * phase polls keys against a tick limit; the second checks each key read against the command
 * line's key list. Both end in normal_end, which puts back the timer vector saved by hook_timer,
 * so the hook has to come first.
 */
#include "driver/wait.h"

#include "base/viewer_state.h"
#include "display/restore.h"
#include "display/screen_control.h"
#include "driver/command_line.h"
#include "driver/program_end.h"
#include "driver/resident.h"
#include "platform/bios_calls.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t timer_vector = 0x08;
constexpr uint8_t break_vector = 0x23;

constexpr uint8_t escape = 0x1B;
constexpr uint8_t ctrl_c = 0x03;
constexpr uint8_t carriage_return = 0x0D;

// Scan codes that a key list can name, from F1 to Page Down.
constexpr uint8_t first_mapped_scan = 0x3B;
constexpr uint8_t last_mapped_scan = 0x51;

// Volatile because the count changes while the polling loop runs; a plain read could be kept in a
// register.
uint16_t ticks_counted() { return *static_cast<volatile uint16_t*>(&state().wait.tick_count); }

bool is_separator(uint8_t b) { return b == ' ' || b == ',' || b == '/' || b == '\t' || b == ':'; }

}  // namespace

void hook_timer() {
  ViewerState& st = state();
  st.wait.old_timer_vector = dos_get_vector(timer_vector);
  dos_set_vector(timer_vector, timer_tick_entry());
}

void install_break_handler() { dos_set_vector(break_vector, break_handler_entry()); }

void normal_end() {
  ViewerState& st = state();
  if (!quiet_mode()) {
    wait_retrace_start();
    blank_display();
    restore_screen();
  }
  // Left hooked, the timer interrupt would jump into memory that DOS has taken back.
  dos_set_vector(timer_vector, st.wait.old_timer_vector);
  end_program();
}

void break_handler() {
  state().driver.exit_code = 255;
  normal_end();
}

void match_key(uint8_t c) {
  ViewerState& st = state();
  bool extended = false;
  if (c == 0) {
    const uint8_t scan = dos_read_key();
    if (scan < first_mapped_scan || scan > last_mapped_scan) return;
    const uint8_t mapped = st.wait.extended_key_map[scan - first_mapped_scan];
    if (mapped == 0) return;
    c = mapped;
    extended = true;
  }
  if (c >= 'a' && c <= 'z') c = uint8_t(c - 0x20);
  st.wait.pressed_key = c;

  st.driver.exit_code = 0;
  bool prefix = false;
  uint16_t at = st.command_line.key_list_ptr;
  for (;;) {
    const uint8_t b = read_tail_byte(at);
    if (b == carriage_return || b == ';') break;
    if (is_separator(b)) {
      prefix = false;
    } else if (b == '\\') {
      // Marks the next entry as an extended key and is not counted itself.
      prefix = true;
    } else {
      // The exit code is the entry's position: with A,B in the list, a typed b becomes B and ends
      // with 2.
      ++st.driver.exit_code;
      if (b == st.wait.pressed_key && extended == prefix) normal_end();
      prefix = false;
    }
  }
  if (st.driver.exit_code == 0) normal_end();  // an empty list takes every accepted key
}

void wait_for_operator() {
  ViewerState& st = state();
  hook_timer();
  const uint16_t limit = st.command_line.timer_ticks;
  st.wait.tick_count = 0;

  for (;;) {
    if (quiet_mode()) normal_end();
    const uint8_t c = dos_poll_key();
    if (c == escape) break;
    st.driver.exit_code = 255;
    if (c == ctrl_c) break;
    st.driver.exit_code = 0;
    if (ticks_counted() >= limit) break;
  }
  // Only a limit of exactly 1 goes on to the key phase, even after Escape or Ctrl-C.
  if (st.command_line.timer_ticks != 1) normal_end();

  install_break_handler();
  for (;;) {
    const uint8_t c = dos_flush_and_read_key();
    if (st.command_line.key_list_ptr == 0) normal_end();
    match_key(c);
  }
}

#include "driver/wait.h"

#include "display/primitives.h"
#include "display/restore.h"
#include "driver/command_line.h"
#include "driver/driver.h"
#include "driver/run_path.h"
#include "driver/state.h"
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

void set_vector(uint8_t vector, FarPtr handler) {
  Regs r{};
  r.ah = 0x25;
  r.al = vector;
  r.ds = handler.seg;
  r.dx = handler.off;
  int_call(0x21, r);
}

// DOS 06h with DL = FFh: a character if one is ready, else 0; returns at once.
uint8_t poll_key() {
  Regs r{};
  r.ah = 0x06;
  r.dl = 0xFF;
  int_call(0x21, r);
  return r.al;
}

// DOS 0Ch with AL = 08h: the type-ahead buffer emptied, then a key read with break
// checking.
uint8_t flush_and_read_key() {
  Regs r{};
  r.ah = 0x0C;
  r.al = 0x08;
  int_call(0x21, r);
  return r.al;
}

// DOS 07h: the next character, waiting, without break checking.
uint8_t read_key() {
  Regs r{};
  r.ah = 0x07;
  int_call(0x21, r);
  return r.al;
}

uint16_t ticks_counted() { return *static_cast<volatile uint16_t*>(&state().tick_count); }

bool is_separator(uint8_t b) { return b == ' ' || b == ',' || b == '/' || b == '\t' || b == ':'; }

}  // namespace

void hook_timer() {
  ViewerState& st = state();
  Regs r{};
  r.ah = 0x35;
  r.al = timer_vector;
  int_call(0x21, r);
  st.old_timer_vector = FarPtr{r.bx, r.es};
  set_vector(timer_vector, timer_tick_entry());
}

void install_break_handler() { set_vector(break_vector, break_handler_entry()); }

void normal_end() {
  ViewerState& st = state();
  if (!quiet_mode()) {
    wait_retrace_start();
    blank_display();
    restore_screen();
  }
  set_vector(timer_vector, st.old_timer_vector);
  end_program();
}

void break_handler() {
  state().exit_code = 255;
  normal_end();
}

void match_key(uint8_t c) {
  ViewerState& st = state();
  bool extended = false;
  if (c == 0) {
    const uint8_t scan = read_key();
    if (scan < first_mapped_scan || scan > last_mapped_scan) return;
    const uint8_t mapped = st.extended_key_map[scan - first_mapped_scan];
    if (mapped == 0) return;
    c = mapped;
    extended = true;
  }
  if (c >= 'a' && c <= 'z') c = uint8_t(c - 0x20);
  st.pressed_key = c;

  st.exit_code = 0;
  bool prefix = false;
  uint16_t at = st.key_list_ptr;
  for (;;) {
    const uint8_t b = read_tail_byte(at);
    if (b == carriage_return || b == ';') break;
    if (is_separator(b)) {
      prefix = false;
    } else if (b == '\\') {
      prefix = true;
    } else {
      ++st.exit_code;
      if (b == st.pressed_key && extended == prefix) normal_end();
      prefix = false;
    }
  }
  if (st.exit_code == 0) normal_end();  // an empty list takes every accepted key
}

void wait_for_operator() {
  ViewerState& st = state();
  hook_timer();
  const uint16_t limit = st.timer_ticks;
  st.tick_count = 0;

  for (;;) {
    if (quiet_mode()) normal_end();
    const uint8_t c = poll_key();
    if (c == escape) break;
    st.exit_code = 255;
    if (c == ctrl_c) break;
    st.exit_code = 0;
    if (ticks_counted() >= limit) break;
  }
  if (st.timer_ticks != 1) normal_end();

  install_break_handler();
  for (;;) {
    const uint8_t c = flush_and_read_key();
    if (st.key_list_ptr == 0) normal_end();
    match_key(c);
  }
}

#include "driver/command_line.h"

#include "base/viewer_state.h"
#include "driver/program_end.h"
#include "platform/platform.h"

namespace {

constexpr Message switches_not_supported =
    message("/F and /N switches not supported for graphics images.");
constexpr Message timer_out_of_range = message("Timer value out of range (1-3600).");

constexpr uint16_t tail_start = 0x81;
constexpr uint16_t prefix_end = 0x100;
constexpr uint8_t carriage_return = 0x0D;
constexpr uint16_t longest_limit = 3600;  // seconds

// The letters that mark an empty byte of timer_digits, one per byte.
constexpr uint8_t empty_digit[4] = {'T', 'I', 'C', 'K'};

constexpr Port pit_control = port(0x43);
constexpr Port pit_channel0 = port(0x40);

bool is_pair(TailPair p, char first, char second) {
  return p.first == uint8_t(first) && p.second == uint8_t(second);
}

void upper_case_tail() {
  const uint16_t psp = state().driver.psp_segment;
  for (uint16_t at = tail_start; at < prefix_end; ++at) {
    const uint8_t b = far_read8(psp, at);
    if (b == carriage_return) return;
    if (b >= 'a' && b <= 'z') far_write8(psp, at, uint8_t(b - 0x20));
  }
}

// Every position of the tail in turn, as the start of a pair of bytes, until the pair
// reaches the carriage return. Returns the position of the first pair equal to
// (first, second), or 0.
uint16_t find_switch(char first, char second) {
  for (uint16_t at = tail_start;; ++at) {
    const TailPair p = tail_pair(at);
    if (p.first == carriage_return || p.second == carriage_return) return 0;
    if (is_pair(p, first, second)) return at;
  }
}

void scan_for_refusals_and_key_list() {
  ViewerState& st = state();
  for (uint16_t at = tail_start;; ++at) {
    const TailPair p = tail_pair(at);
    if (p.first == carriage_return || p.second == carriage_return) return;
    if (is_pair(p, '/', 'F') || is_pair(p, '/', 'N')) error_exit(switches_not_supported);
    if (is_pair(p, '/', 'K') && st.command_line.key_list_ptr == 0)
      st.command_line.key_list_ptr = uint16_t(at + 2);
  }
}

bool is_digit(uint8_t b) { return b >= '0' && b <= '9'; }

// The digits behind "/T": commas are skipped, leading zeros do not count, and the first
// other byte ends them. A fifth digit right behind four is refused.
void read_timer_digits(uint16_t at) {
  ViewerState& st = state();
  uint8_t stored = 0;
  for (;;) {
    const uint8_t b = read_tail_byte(at);
    if (b == carriage_return) return;
    if (b == ',') continue;
    if (b < '0') return;
    if (b == '0' && stored == 0) continue;
    if (b > '9') return;
    st.command_line.timer_digits[stored++] = uint8_t(b - '0');
    if (stored == sizeof st.command_line.timer_digits) {
      if (is_digit(read_tail_byte(at))) error_exit(timer_out_of_range);
      return;
    }
  }
}

}  // namespace

uint8_t tail_byte(uint16_t offset) {
  return offset < prefix_end ? far_read8(state().driver.psp_segment, offset) : carriage_return;
}

TailPair tail_pair(uint16_t offset) { return {tail_byte(offset), tail_byte(uint16_t(offset + 1))}; }

void add_timer_digit(uint8_t digit) {
  ViewerState& st = state();
  st.command_line.timer_ticks =
      uint16_t(st.command_line.timer_ticks + digit * st.command_line.digit_weight);
  st.command_line.digit_weight = uint16_t(st.command_line.digit_weight * 10);
}

void reset_timer_channel() {
  interrupts_off();
  port_out8(pit_control, 0x36);  // channel 0, low byte then high byte, mode 3, binary
  port_out8(pit_channel0, 0x00);
  port_out8(pit_channel0, 0x00);  // divisor 0 counts as 65536
  interrupts_on();
}

void parse_command_line() {
  ViewerState& st = state();
  upper_case_tail();
  scan_for_refusals_and_key_list();

  const uint16_t timer_switch = find_switch('/', 'T');
  if (timer_switch == 0) return;
  read_timer_digits(uint16_t(timer_switch + 2));

  // Last digit read first: it has weight 1.
  for (uint8_t i = sizeof st.command_line.timer_digits; i-- > 0;)
    if (st.command_line.timer_digits[i] != empty_digit[i])
      add_timer_digit(st.command_line.timer_digits[i]);

  if (st.command_line.timer_ticks <= 1) error_exit(timer_out_of_range);
  const uint16_t seconds = uint16_t(st.command_line.timer_ticks - 1);
  if (seconds > longest_limit) error_exit(timer_out_of_range);
  st.command_line.timer_ticks = uint16_t(seconds * 18 + seconds / 5);
  reset_timer_channel();
}

#include "emupc/keyboard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "emupc/machine.h"
#include "emupc/pic.h"
#include "emupc/pit.h"

namespace emupc {

namespace keys {

Keystroke character(char c) {
  // Scan codes of the US layout: the unshifted and the shifted character of each key.
  struct Key {
    uint8_t scan;
    char plain, shifted;
  };
  static constexpr Key layout[] = {
      {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
      {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
      {0x0C, '-', '_'}, {0x0D, '=', '+'},  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
      {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
      {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
      {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
      {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
      {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
      {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
      {0x34, '.', '>'}, {0x35, '/', '?'},  {0x39, ' ', ' '},
  };
  const uint8_t u = uint8_t(c);
  // Enter, backspace and tab must be picked out before the Ctrl range below, which contains their
  // codes: 0Dh would otherwise become Ctrl-M.
  if (u == 0x0D) return enter;
  if (u == 0x1B) return escape;
  if (u == 0x08) return backspace;
  if (u == 0x09) return tab;
  if (u >= 0x01 && u <= 0x1A) {  // Ctrl with a letter
    // The letter supplies the scan code and the control code replaces its character: 03h looks up
    // 'c', 2E63h, and gives 2E03h.
    const Keystroke letter = character(char('a' + u - 1));
    return Keystroke{uint16_t((letter.word & 0xFF00) | u)};
  }
  for (const Key& k : layout)
    if (k.plain == c || k.shifted == c) return Keystroke{uint16_t(k.scan << 8 | u)};
  char text[64];
  std::snprintf(text, sizeof text, "no key of the US layout types character %02Xh", u);
  throw std::invalid_argument(text);
}

}  // namespace keys

Keyboard::Keyboard(Machine& machine) : m_(machine) {
  m_.bus().attach(0x60, 0x60, *this, "keyboard controller");
  m_.bus().attach(0x64, 0x64, *this, "keyboard controller");
  m_.clock().attach(*this);
  for (const TimedKeystroke& k : m_.config().keys) press(k.at_ns, k.key);
}

void Keyboard::press(Nanoseconds at, Keystroke key) {
  // upper_bound places a key behind those already queued for the same time, so text typed with a
  // gap of 0 keeps its order.
  const auto later = std::upper_bound(feed_.begin(), feed_.end(), at,
                                      [](Nanoseconds t, const Pending& p) { return t < p.at; });
  feed_.insert(later, Pending{at, key});
}

void Keyboard::press_now(Keystroke key) { press(m_.clock().now(), key); }

void Keyboard::type(Nanoseconds at, const std::string& text, Nanoseconds gap) {
  for (char c : text) {
    press(at, keys::character(c));
    at += gap;
  }
}

std::optional<Nanoseconds> Keyboard::next_key_time() const {
  if (output_full_ || !enabled_ || feed_.empty()) return std::nullopt;
  // A key needs both its own time and a free line; the current time is the lower bound because an
  // overdue key can come at once.
  return std::max({feed_.front().at, line_free_at_, m_.clock().now()});
}

// The make code of the key that gives a word: its scan code, but for the keys the
// BIOS stores under codes of their own (F11 and F12 with their shifts, the keypad's
// Enter and slash) and Ctrl-Break (the Pause/Break key, 46h with Ctrl).
uint8_t Keyboard::make_code(Keystroke key) {
  if (key.ctrl_break) return 0x46;
  const uint8_t scan = uint8_t(key.word >> 8);
  // Odd codes belong to F11 and even ones to F12, whatever the shift: 87h gives 57h and 88h gives
  // 58h.
  if (scan >= 0x85 && scan <= 0x8C) return (scan & 1) ? 0x57 : 0x58;
  // The character tells the two keypad keys apart: E02Fh is the slash, 35h, and anything else here
  // is taken as Enter, 1Ch.
  if (scan == 0xE0) return (key.word & 0xFF) == 0x2F ? 0x35 : 0x1C;
  return scan;
}

void Keyboard::advance_to(Nanoseconds now) {
  // An unread byte or a disabled keyboard holds the queue back; the keys stay in it and are not
  // lost.
  if (output_full_ || !enabled_ || feed_.empty()) return;
  if (feed_.front().at > now || line_free_at_ > now) return;
  current_ = feed_.front().key;
  feed_.pop_front();
  data_ = make_code(current_);
  output_full_ = true;
  m_.pic().raise(1);
}

Nanoseconds Keyboard::next_event() const {
  // The largest time value stands for no event. Nothing is due until a port access or a new key
  // changes the state.
  if (output_full_ || !enabled_ || feed_.empty()) return ~Nanoseconds(0);
  return std::max(feed_.front().at, line_free_at_);
}

uint8_t Keyboard::in(uint16_t port) {
  if (port == 0x60) {
    // Just the first read of a byte starts the transfer time. Reading again returns the same data_
    // and does not delay the next key.
    if (output_full_) line_free_at_ = m_.clock().now() + transfer_time;
    output_full_ = false;
    return data_;
  }
  return uint8_t(0x10 | 0x04 | (output_full_ ? 0x01 : 0x00));
}

void Keyboard::out(uint16_t port, uint8_t value) {
  if (port != 0x64) return;
  if (value == 0xAD) enabled_ = false;
  if (value == 0xAE) enabled_ = true;
}

void Keyboard::wait_until(const std::function<bool()>& ready, const char* service) {
  VirtualClock& clock = m_.clock();
  const Nanoseconds start = clock.now();
  const uint64_t limit = m_.config().key_wait_limit_ns;
  // The deadline saturates: a limit past the end of the clock's range (no_key_wait_limit
  // among them) is no limit at all, whatever the time the wait starts at.
  const bool limited = limit < no_key_wait_limit - start;
  const Nanoseconds deadline = limited ? start + limit : no_key_wait_limit;
  for (;;) {
    if (ready()) return;
    const Nanoseconds now = clock.now();
    if (limited && now >= deadline) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "%s waited %.1f s of virtual time for a key that never came "
                    "(keystrokes still to come: %zu)",
                    service, double(now - start) / 1e9, feed_.size());
      expired_ = text;
      throw InputWaitExpired(text);
    }
    // The processor sleeps to the next device event, but never longer than a timer tick
    // takes: a program that has stopped the timer still lets the time hook (the player's
    // wall clock and window) see time pass while it waits.
    Nanoseconds next = std::min(deadline, now + longest_sleep);
    if (const auto t = m_.pit().next_irq0()) next = std::min(next, *t);
    if (const auto t = next_key_time()) next = std::min(next, *t);
    m_.idle_until(std::max(next, now + 1));
  }
}

}  // namespace emupc

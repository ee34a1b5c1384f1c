// The keyboard and its controller (ports 60h and 64h), fed with the operator's
// keystrokes at their virtual times.
//
// A keystroke whose time has come is put into the controller's output buffer, which
// raises interrupt request 1; the BIOS's INT 09h handler reads it from port 60h and
// files it in the type-ahead buffer. The next keystroke waits in the keyboard until the
// buffer has been read and the keyboard is enabled, and then takes the time a byte
// needs on the keyboard's serial line (about a millisecond), so keys pressed together
// arrive that far apart and a second read of port 60h still gives the same code. Port 60h shows the
// key's make code; the translation into the word the BIOS stores (character and scan code, which
// the shift keys would change) is the keystroke's own, so tests name keys by what the BIOS makes of
// them (keys:: below). Break codes, the keyboard's command answers (writes to port 60h are taken
// and not answered) and typematic repeat are not modelled.
//
// Port 64h, read: status  ---x ----  keyboard not inhibited (1)
//                         ---- -x--  system flag, set by the self test
//                         ---- --x-  input buffer full (never: commands take no time)
//                         ---- ---x  output buffer full: port 60h holds a code
// Port 64h, write: controller commands; ADh disables the keyboard, AEh enables it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "emupc/clock.h"
#include "emupc/config.h"
#include "emupc/errors.h"
#include "emupc/io_bus.h"

namespace emupc {

class Machine;

// A read that waits for a key let the configured limit of virtual time pass without
// one: on a real PC the program would wait forever.
class InputWaitExpired : public EmulationError {
 public:
  using EmulationError::EmulationError;
};

// Keystrokes by name, as the BIOS of an enhanced keyboard stores them (US layout,
// NumLock off).
namespace keys {
constexpr Keystroke escape{0x011B};
constexpr Keystroke enter{0x1C0D};
constexpr Keystroke backspace{0x0E08};
constexpr Keystroke tab{0x0F09};
constexpr Keystroke space{0x3920};
constexpr Keystroke ctrl_c{0x2E03};
constexpr Keystroke ctrl_break{0x0000, true};
// The keypad's cursor keys, which give the extended code 0 and their scan code.
constexpr Keystroke home{0x4700};
constexpr Keystroke up{0x4800};
constexpr Keystroke page_up{0x4900};
constexpr Keystroke left{0x4B00};
constexpr Keystroke right{0x4D00};
constexpr Keystroke end{0x4F00};
constexpr Keystroke down{0x5000};
constexpr Keystroke page_down{0x5100};
constexpr Keystroke insert{0x5200};
constexpr Keystroke del{0x5300};
// F1 to F12: scan codes 3Bh-44h, then 85h and 86h.
constexpr Keystroke f(unsigned n) {
  return Keystroke{uint16_t((n <= 10 ? 0x3A + n : 0x85 + (n - 11)) << 8)};
}
// The same key on the separate cursor block of an enhanced keyboard: character E0h.
constexpr Keystroke gray(Keystroke k) { return Keystroke{uint16_t((k.word & 0xFF00) | 0xE0)}; }
// The key that types a character (shifted where the character needs it), or Ctrl with
// a letter for the control characters 01h-1Ah; Enter, Escape, Backspace and Tab for
// 0Dh, 1Bh, 08h and 09h. Throws std::invalid_argument for anything else.
Keystroke character(char c);
}  // namespace keys

class Keyboard : public IoDevice, public TimedDevice {
 public:
  explicit Keyboard(Machine& machine);

  // A keystroke at a virtual time: now, or later. Keystrokes of the same time arrive in
  // the order they were pressed.
  void press(Nanoseconds at, Keystroke key);
  void press_now(Keystroke key);
  // Each character of `text` as one keystroke, `gap` apart from `at` on.
  void type(Nanoseconds at, const std::string& text, Nanoseconds gap);

  // Keystrokes pressed that have not reached port 60h yet.
  size_t keys_pending() const { return feed_.size(); }
  // When the next keystroke can reach port 60h: its time, or now if it is overdue;
  // nothing while the output buffer is full or the keyboard is disabled.
  std::optional<Nanoseconds> next_key_time() const;
  // The keystroke whose code was read from port 60h last: what the BIOS translates.
  Keystroke last_read() const { return current_; }

  // A service that waits: virtual time passes, interrupts included, until `ready` says
  // so. The processor sleeps from one device event to the next (timer edge or key),
  // and `ready` is asked after each. Throws InputWaitExpired after the configured limit
  // without `ready` (never with no_key_wait_limit); `service` names the waiting service
  // in the message.
  void wait_until(const std::function<bool()>& ready, const char* service);
  // The message of the wait that expired, if one did.
  const std::optional<std::string>& expired_wait() const { return expired_; }

  uint8_t in(uint16_t port) override;
  void out(uint16_t port, uint8_t value) override;
  void advance_to(Nanoseconds now) override;
  Nanoseconds next_event() const override;

 private:
  struct Pending {
    Nanoseconds at;
    Keystroke key;
  };
  static uint8_t make_code(Keystroke key);

  // One byte on the keyboard's serial line: 11 bits at about 10 kHz.
  static constexpr Nanoseconds transfer_time = 1'000'000;
  // The longest a wait sleeps in one step: the timer's period at its slowest (65536
  // counts of its 1.193182 MHz clock).
  static constexpr Nanoseconds longest_sleep = 54'925'493;

  Machine& m_;
  std::deque<Pending> feed_;      // in order of time
  Nanoseconds line_free_at_ = 0;  // when the next byte can be in the output buffer
  Keystroke current_{};
  uint8_t data_ = 0;
  bool output_full_ = false;
  bool enabled_ = true;
  std::optional<std::string> expired_;
};

}  // namespace emupc

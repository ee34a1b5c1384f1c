// The system BIOS's timer tick: the handler of the interrupt that channel 0 of the
// 8253 raises, and the time-of-day count it keeps in the BIOS data area.
#pragma once

#include <cstdint>

#include "base/regs.h"

namespace emupc {

class Machine;

// The BIOS's IRQ 0 handler (INT 08h): counts the time of day at 0040:006Ch (1800B0h
// ticks make a day: the count starts again at 0 and 0040:0070h is set), counts down the
// diskette motor time at 0040:0040h, calls the user tick hook INT 1Ch through the vector
// table, and ends the interrupt at the controller.
class TimerBios {
 public:
  static constexpr uint32_t ticks_per_day = 0x1800B0;

  explicit TimerBios(Machine& machine);
  void int08(Regs& r);

  // The time-of-day count and the midnight flag as the BIOS keeps them.
  uint32_t tick_count() const;
  uint8_t midnight_flag() const;
  // INT 08h runs so far.
  uint64_t ticks_handled() const { return handled_; }

 private:
  Machine& m_;
  uint64_t handled_ = 0;
};

}  // namespace emupc

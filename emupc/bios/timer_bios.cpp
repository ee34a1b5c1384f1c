#include "emupc/bios/timer_bios.h"

#include <stdexcept>

#include "emupc/bios/bios_data.h"
#include "emupc/machine.h"

namespace emupc {

namespace {

// The BIOS data area bytes of the timer tick besides the tick count.
constexpr uint16_t motor_status = 0x3F;   // byte: bits 0-3, diskette motors on
constexpr uint16_t motor_count = 0x40;    // byte: ticks until the motors go off
constexpr uint16_t midnight_byte = 0x70;  // byte: set when the count passed midnight

}  // namespace

TimerBios::TimerBios(Machine& machine) : m_(machine) {
  const uint32_t start = m_.config().start_tick_count;
  if (start >= ticks_per_day)
    throw std::invalid_argument("the time of day is counted in 0 to 1800AFh ticks");
  Memory& mem = m_.memory();
  mem.write16(bda::linear + bda::tick_count, uint16_t(start));
  mem.write16(bda::linear + bda::tick_count + 2, uint16_t(start >> 16));
  mem.write8(bda::linear + midnight_byte, 0);
  m_.set_vector(0x08, m_.rom().add("system BIOS: timer tick", [this](Regs& r) { int08(r); }));
}

uint32_t TimerBios::tick_count() const {
  const Memory& mem = m_.memory();
  return mem.read16(bda::linear + bda::tick_count) |
         uint32_t(mem.read16(bda::linear + bda::tick_count + 2)) << 16;
}

uint8_t TimerBios::midnight_flag() const { return m_.memory().read8(bda::linear + midnight_byte); }

void TimerBios::int08(Regs& r) {
  Memory& mem = m_.memory();
  ++handled_;
  uint32_t ticks = tick_count() + 1;
  if (ticks >= ticks_per_day) {
    ticks = 0;
    mem.write8(bda::linear + midnight_byte, 1);
  }
  mem.write16(bda::linear + bda::tick_count, uint16_t(ticks));
  mem.write16(bda::linear + bda::tick_count + 2, uint16_t(ticks >> 16));

  // The diskette motor stays on for a while after the last access; when its count runs
  // out the BIOS turns the motors off.
  if (uint8_t motor = mem.read8(bda::linear + motor_count)) {
    mem.write8(bda::linear + motor_count, --motor);
    if (!motor) {
      mem.write8(bda::linear + motor_status, uint8_t(mem.read8(bda::linear + motor_status) & 0xF0));
      m_.bus().out8(0x3F2, 0x0C);
    }
  }

  m_.call_vector(0x1C, r);
  m_.bus().out8(0x20, 0x20);  // non-specific end of interrupt
}

}  // namespace emupc

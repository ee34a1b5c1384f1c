// Virtual time. There is no CPU to count cycles, so time moves on when the program
// acts: each call through the platform layer costs about what the same operation costs
// on an ISA-bus PC. Devices that keep time (the timer chip) follow the clock and raise
// their interrupts from it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace emupc {

using Nanoseconds = uint64_t;

// What one program operation costs, in nanoseconds of virtual time.
namespace cost {
constexpr Nanoseconds port_access = 1000;         // an ISA I/O cycle with its wait states
constexpr Nanoseconds memory_access = 250;        // a far byte or word through a segment
constexpr Nanoseconds software_interrupt = 5000;  // INT, the service, IRET
constexpr Nanoseconds flag_change = 100;          // CLI or STI
constexpr Nanoseconds io_delay = 300;             // a jump that empties the prefetch queue
}  // namespace cost

// A device that runs on virtual time: told the new time after every program operation.
class TimedDevice {
 public:
  virtual ~TimedDevice() = default;
  virtual void advance_to(Nanoseconds now) = 0;
  // The earliest time at which advance_to may have something to do (raise an
  // interrupt, say); a device that cannot tell answers 0.
  virtual Nanoseconds next_event() const { return 0; }
};

class VirtualClock {
 public:
  Nanoseconds now() const { return now_; }
  void advance(Nanoseconds by) { now_ += by; }

  void attach(TimedDevice& device) { devices_.push_back(&device); }
  // Brings every timed device up to the present.
  void update_devices() {
    for (TimedDevice* d : devices_) d->advance_to(now_);
  }
  Nanoseconds next_event() const {
    Nanoseconds first = ~Nanoseconds(0);
    for (const TimedDevice* d : devices_) first = std::min(first, d->next_event());
    return first;
  }

 private:
  Nanoseconds now_ = 0;
  std::vector<TimedDevice*> devices_;
};

}  // namespace emupc

// The record of what the program asked of the machine, in order: port reads and
// writes, software interrupts with their registers, hardware interrupts delivered to
// it, and notes of services that the emulation met but does not provide. What the BIOS
// and DOS do inside a service is not the program's traffic and is not recorded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/regs.h"
#include "emupc/clock.h"

namespace emupc {

struct TraceEvent {
  enum class Kind : uint8_t {
    port_in8,
    port_in16,
    port_out8,
    port_out16,
    interrupt,           // INT n from the program: vector, registers in and out
    hardware_interrupt,  // an interrupt request delivered through the vector table
    io_delay,            // a pause between two port accesses (a jump to the next instruction)
    note,                // text: a service call that was not provided, and the like
  };
  Kind kind;
  Nanoseconds time = 0;
  uint16_t port = 0;
  uint16_t value = 0;  // the value read or written
  uint8_t vector = 0;
  Regs in{};
  Regs out{};
  bool returned = true;  // false: the call did not come back (the program ended in it)
  std::string text;
};

// One line, e.g. "out16 03C4h 0F02h" or "int 21h AX=4C00h -> (did not return)".
std::string describe(const TraceEvent& event);

class Trace {
 public:
  const std::vector<TraceEvent>& events() const { return events_; }
  size_t size() const { return events_.size(); }
  void clear() {
    events_.clear();
    dropped_ = 0;
  }

  // A trace holds at most `limit` events: a program that spins (on a port that never
  // changes, say) would otherwise fill the host's memory at some 60 MB a second of
  // virtual time. Events past the limit are dropped and counted, and the text says so;
  // the runs of the tests stay far below it.
  static constexpr size_t default_limit = 1'000'000;
  void set_limit(size_t limit) { limit_ = limit; }
  size_t dropped() const { return dropped_; }

  // Appends an event and returns its index (interrupt records are completed on return).
  size_t record(TraceEvent event);
  // A port access: the most frequent event, recorded without building a whole one.
  void record_port(TraceEvent::Kind kind, Nanoseconds time, uint16_t port, uint16_t value);
  TraceEvent& at(size_t index) { return index == unkept ? last_unkept_ : events_[index]; }

  // Keeping can be switched off for runs that go on for hours (a player in real time):
  // events are then dropped, and record() answers `unkept`, whose at() is the last
  // dropped event, so that an interrupt record can still be completed.
  static constexpr size_t unkept = ~size_t(0);
  void set_keeping(bool keep) { keeping_ = keep; }
  bool keeping() const { return keeping_; }
  void note(Nanoseconds time, std::string text);

  // The software interrupts of one vector, optionally only those with a given AH.
  std::vector<TraceEvent> interrupts(uint8_t vector, int ah = -1) const;
  // Every event described, one per line, and a last line with the count of those
  // dropped past the limit.
  std::string text() const;

 private:
  TraceEvent& next_slot();

  std::vector<TraceEvent> events_;
  bool keeping_ = true;
  size_t limit_ = default_limit;
  size_t dropped_ = 0;
  TraceEvent last_unkept_{};
};

}  // namespace emupc

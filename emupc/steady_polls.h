// Poll loops moved on in one step. A program that waits for the display (a retrace, a
// blanking interval) reads input status 1 and a few bytes of memory, over and over,
// while nothing changes: on the emulated PC each of those reads is an operation with
// its bookkeeping, and such waits take most of a run's host time.
//
// A cycle is a read of a status port and the reads of plain memory that follow it up to
// the next read of that port. When the last two cycles were the same reads with the
// same values, and the status port still gives the value they began with, the loop is
// steady: the next cycles would read the same values again until the status value can
// change or a device raises an interrupt (whose handler may change memory). So virtual
// time moves on by as many whole cycles as fit before then, as if the program had made
// them, and the program goes on from there with the same values and the same time as
// without the step.
//
// That holds for loops whose state depends on the values they read but not on how often
// they read them: a loop that counts its polls would count fewer. The viewer's waits
// count timer ticks, not polls.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "emupc/clock.h"

namespace emupc {

class SteadyPolls {
 public:
  // The most operations of a cycle, and the longest step (well inside the gap after
  // which the retrace watch takes reads for a new poll).
  static constexpr size_t longest_cycle = 8;
  static constexpr Nanoseconds longest_step = 500'000;

  // A read of plain memory or of a status port, and what it cost.
  struct Read {
    bool port = false;
    uint32_t where = 0;  // port or linear address
    uint16_t value = 0;
    uint8_t bytes = 1;
    Nanoseconds cost = 0;
    bool operator==(const Read&) const = default;
  };

  // Any other operation (a write, an output, an interrupt, a read of a device) ends
  // the loop.
  void other_operation() { current_.size = previous_.size = 0; }
  // A read as it is made; a read of a status port begins a new cycle.
  void read(const Read& r);

  // Before a read of status port `port` at `now`, whose value would be `value`: the
  // virtual time to move on by, whole cycles of the steady loop that end before
  // `horizon` (when the status value may change or a device has something to do).
  Nanoseconds step_before_status_read(uint16_t port, uint8_t value, Nanoseconds now,
                                      Nanoseconds horizon) const;

 private:
  // Fixed room, kept in the machine: a poll makes no allocation.
  struct Cycle {
    std::array<Read, longest_cycle> reads{};
    size_t size = 0;
    bool operator==(const Cycle& o) const {
      return size == o.size && std::equal(reads.begin(), reads.begin() + size, o.reads.begin());
    }
  };
  Cycle current_, previous_;
};

}  // namespace emupc

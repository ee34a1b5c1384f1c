// Poll loops moved on in one step. A program that waits for the display (a retrace, a
// blanking interval) reads input status 1 and a few bytes of memory, over and over,
// while nothing changes: on the emulated PC each of those reads is an operation with
// its bookkeeping, and such waits take most of a run's host time.
//
// A cycle is a read of a status port and the reads of plain memory that follow it up to
// the next read of that port. Cycles that make the same reads with the same values but
// for the status value are one loop; a change of the status value from one cycle to the
// next after which the loop went on is a change the loop was seen to go on after. While
// the loop is steady, the next cycles would make the same reads again until the status
// takes a value it was not seen to go on after, or a device raises an interrupt (whose
// handler may change memory). So virtual time moves on by as many whole cycles as fit
// before then, as if the program had made them, and the program goes on from there with
// the values and the time it would have had.
//
// That holds for loops whose state after a poll depends only on the value it read and
// the one before (the viewer's waits: "a retrace has begun" is a read in retrace after
// one outside), not on how often they have read: a loop that counts its polls would
// count fewer. Two rules:
//   same_value    only cycles with the same status value are moved on (the loop must
//                 only not count its polls);
//   seen_changes  also across the changes of the value it was seen to go on after
//                 (the display-enable bit of every line, for a loop that waits for the
//                 vertical retrace).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "emupc/clock.h"
#include "emupc/config.h"

namespace emupc {

class SteadyPolls {
 public:
  // The most operations of a cycle, the most value changes kept, and the longest step
  // (well inside the gap after which the retrace watch takes reads for a new poll).
  static constexpr size_t longest_cycle = 8;
  static constexpr size_t changes_kept = 16;
  static constexpr Nanoseconds longest_step = 500'000;

  explicit SteadyPolls(PollSteps rule) : rule_(rule) {}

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
  void other_operation() {
    current_.size = 0;
    loop_.cycles = 0;
  }
  // A read as it is made; a read of a status port begins a new cycle.
  void read(const Read& r);
  // Before a read of a status port: the cycle before it is complete.
  void close_cycle();

  // After close_cycle: whether the loop on `port` is steady, the status value its last
  // cycle began with, whether it goes on after a change from `from` to `to`, and the
  // virtual time of a cycle.
  bool steady(uint16_t port) const {
    return loop_.cycles >= 2 && loop_.first.reads[0].where == port;
  }
  uint8_t last_value() const { return loop_.last_value; }
  bool goes_on(uint8_t from, uint8_t to) const;
  Nanoseconds cycle_ns() const { return loop_.cycle_ns; }
  // Whole cycles from `now` that all end before `horizon`, at most longest_step.
  Nanoseconds step(Nanoseconds now, Nanoseconds horizon) const;

 private:
  // Fixed room, kept in the machine: a poll makes no allocation.
  struct Cycle {
    std::array<Read, longest_cycle> reads{};
    size_t size = 0;
  };
  struct Change {
    uint8_t from, to;
  };
  static bool same_reads_after_status(const Cycle& a, const Cycle& b) {
    return a.size == b.size &&
           std::equal(a.reads.begin() + 1, a.reads.begin() + a.size, b.reads.begin() + 1);
  }

  PollSteps rule_;
  Cycle current_;
  struct Loop {
    Cycle first;  // the reads of its cycles, the status read first
    unsigned cycles = 0;
    uint8_t last_value = 0;
    Nanoseconds cycle_ns = 0;
    std::array<Change, changes_kept> changes{};
    size_t change_count = 0;
  } loop_;
};

}  // namespace emupc

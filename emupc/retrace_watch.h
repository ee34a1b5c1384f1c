// Watches the program's polls of input status 1 (3BAh and 3DAh) for a vertical retrace
// that never comes: a port that nobody answers (FFh for ever), a status port at the
// address the display does not use, or CRTC values that give no retrace. A real PC
// would spin in such a poll for ever; the emulated one ends the run instead, as it does
// for a key that never comes.
//
// A poll is a stretch of status reads, each less than `poll_gap` after the one before.
// Within a stretch, every change of bit 3 (vertical retrace) is an edge; a stretch that
// goes on for the limit without one fails the run. Reads far apart (a flip-flop reset
// now and then) never add up to a poll.
#pragma once

#include <cstdint>

#include "emupc/clock.h"
#include "emupc/errors.h"

namespace emupc {

class RetraceWaitExpired : public EmulationError {
 public:
  using EmulationError::EmulationError;
};

class RetraceWatch {
 public:
  explicit RetraceWatch(Nanoseconds limit) : limit_(limit) {}

  static bool is_status_port(uint16_t port) { return port == 0x3BA || port == 0x3DA; }
  // A read of input status 1 by the program at `now`, with the value it gave. Throws
  // RetraceWaitExpired when the poll it belongs to has gone on for the limit.
  void status_read(Nanoseconds now, uint16_t port, uint8_t value);

  // More than this between two reads, and the second one begins a new poll: a program
  // that polls reads again within microseconds.
  static constexpr Nanoseconds poll_gap = 1'000'000;

 private:
  static constexpr uint8_t vertical_retrace = 0x08;

  Nanoseconds limit_;
  bool polled_ = false;
  Nanoseconds poll_start_ = 0;  // first read since the last edge, or of the stretch
  Nanoseconds last_read_ = 0;
  uint8_t last_bit_ = 0;
};

}  // namespace emupc

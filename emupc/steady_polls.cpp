#include "emupc/steady_polls.h"

#include <algorithm>

namespace emupc {

void SteadyPolls::read(const Read& r) {
  if (r.port) {
    previous_ = current_;
    current_.reads[0] = r;
    current_.size = 1;
    return;
  }
  if (current_.size == 0) return;  // no status read yet: not a cycle
  if (current_.size == longest_cycle) return other_operation();
  current_.reads[current_.size++] = r;
}

Nanoseconds SteadyPolls::step_before_status_read(uint16_t port, uint8_t value, Nanoseconds now,
                                                 Nanoseconds horizon) const {
  if (current_.size == 0 || !(current_ == previous_)) return 0;
  const Read& status = current_.reads[0];
  if (status.where != port || status.value != value) return 0;
  Nanoseconds cycle = 0;
  for (size_t i = 0; i < current_.size; ++i) cycle += current_.reads[i].cost;
  if (cycle == 0 || horizon <= now) return 0;
  // Every skipped cycle must end before the horizon: an event at the end of one would
  // have been seen inside it.
  const Nanoseconds room = std::min(horizon - now - 1, longest_step);
  return room / cycle * cycle;
}

}  // namespace emupc

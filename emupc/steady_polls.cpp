/*
 * Recognises a repeating poll from the stream of reads and works out how far time may jump. Reads
 * collect in the current cycle, which closing either counts towards the known loop or makes the
 * start of a new one.
 */
#include "emupc/steady_polls.h"

namespace emupc {

void SteadyPolls::read(const Read& r) {
  if (r.port) {
    close_cycle();
    current_.reads[0] = r;
    current_.size = 1;
    return;
  }
  if (current_.size == 0) return;  // no status read yet: not a cycle
  // A ninth read drops the loop, and later memory reads are ignored until the next status read.
  if (current_.size == longest_cycle) return other_operation();
  current_.reads[current_.size++] = r;
}

void SteadyPolls::close_cycle() {
  // Makes a second close harmless, as when read() follows an explicit one.
  if (current_.size == 0) return;
  const Read& status = current_.reads[0];
  const uint8_t value = uint8_t(status.value);
  if (loop_.cycles > 0 && status.where == loop_.first.reads[0].where &&
      same_reads_after_status(current_, loop_.first)) {
    ++loop_.cycles;
    if (!goes_on(loop_.last_value, value) && loop_.change_count < changes_kept &&
        (rule_ == PollSteps::seen_changes || loop_.last_value == value))
      loop_.changes[loop_.change_count++] = Change{loop_.last_value, value};
  } else {
    loop_.first = current_;
    loop_.cycles = 1;
    loop_.change_count = 0;
    loop_.cycle_ns = 0;
    for (size_t i = 0; i < current_.size; ++i) loop_.cycle_ns += current_.reads[i].cost;
  }
  loop_.last_value = value;
  current_.size = 0;
}

bool SteadyPolls::goes_on(uint8_t from, uint8_t to) const {
  return std::any_of(loop_.changes.begin(), loop_.changes.begin() + loop_.change_count,
                     [&](const Change& c) { return c.from == from && c.to == to; });
}

Nanoseconds SteadyPolls::step(Nanoseconds now, Nanoseconds horizon) const {
  if (loop_.cycle_ns == 0 || horizon <= now) return 0;
  // Every skipped cycle must end before the horizon: an event at the end of one would
  // have been seen inside it.
  const Nanoseconds room = std::min(horizon - now - 1, longest_step);
  // With 3000 ns cycles and the horizon 9000 ns away, room is 8999 and the step 6000.
  return room / loop_.cycle_ns * loop_.cycle_ns;
}

}  // namespace emupc

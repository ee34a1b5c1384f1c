/*
 * Keeps a list of guarded linear ranges and throws when an access overlaps one. A search that
 * finds no overlap remembers the free stretch around the access, separately for reads and writes,
 * and later accesses inside it skip the search. Every change to the list must therefore forget
 * both stretches.
 */
#include "emupc/guards.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "emupc/errors.h"

namespace emupc {

void Guards::add(GuardRange range) {
  if (range.first >= range.end) throw std::invalid_argument("an empty guarded range");
  ranges_.push_back(std::move(range));
  forget_gaps();
}

void Guards::release_allocated(uint32_t first, uint32_t end) {
  std::vector<GuardRange> kept;
  for (GuardRange& r : ranges_) {
    if (!r.yields_to_allocation || end <= r.first || first >= r.end) {
      kept.push_back(std::move(r));
      continue;
    }
    // What sticks out on either side stays guarded: lifting [140h, 180h) from [100h, 200h) leaves
    // [100h, 140h) and [180h, 200h).
    if (r.first < first) kept.push_back(GuardRange{r.first, first, r.label, true, r.writes_only});
    if (end < r.end) kept.push_back(GuardRange{end, r.end, r.label, true, r.writes_only});
  }
  ranges_ = std::move(kept);
  forget_gaps();
}

void Guards::check(uint32_t linear, uint32_t count, bool write, uint16_t seg, uint16_t off) const {
  Gap& gap = write ? write_gap_ : read_gap_;
  const uint32_t end = linear + count;
  if (linear >= gap.first && end <= gap.end) return;
  // Starts as the whole address space and shrinks to the nearest guarded range on each side.
  Gap found{0, ~uint32_t(0)};
  for (const GuardRange& r : ranges_) {
    if (r.writes_only && !write) continue;
    if (r.end <= linear) {
      found.first = std::max(found.first, r.end);
      continue;
    }
    if (end <= r.first) {
      found.end = std::min(found.end, r.first);
      continue;
    }
    char text[200];
    std::snprintf(text, sizeof text,
                  "program %s of %u byte%s at %04X:%04X (linear %05Xh) in guarded memory '%s' "
                  "[%05Xh, %05Xh)",
                  write ? "write" : "read", count, count == 1 ? "" : "s", seg, off, linear,
                  r.label.c_str(), r.first, r.end);
    throw GuardViolation(text);
  }
  gap = found;
}

}  // namespace emupc

#include "emupc/guards.h"

#include <cstdio>
#include <stdexcept>

#include "emupc/errors.h"

namespace emupc {

void Guards::add(GuardRange range) {
  if (range.first >= range.end) throw std::invalid_argument("an empty guarded range");
  ranges_.push_back(std::move(range));
}

void Guards::release_allocated(uint32_t first, uint32_t end) {
  std::vector<GuardRange> kept;
  for (GuardRange& r : ranges_) {
    if (!r.yields_to_allocation || end <= r.first || first >= r.end) {
      kept.push_back(std::move(r));
      continue;
    }
    if (r.first < first) kept.push_back(GuardRange{r.first, first, r.label, true, r.writes_only});
    if (end < r.end) kept.push_back(GuardRange{end, r.end, r.label, true, r.writes_only});
  }
  ranges_ = std::move(kept);
}

void Guards::check(uint32_t linear, uint32_t count, bool write, uint16_t seg, uint16_t off) const {
  for (const GuardRange& r : ranges_) {
    if (linear + count <= r.first || linear >= r.end || (r.writes_only && !write)) continue;
    char text[200];
    std::snprintf(text, sizeof text,
                  "program %s of %u byte%s at %04X:%04X (linear %05Xh) in guarded memory '%s' "
                  "[%05Xh, %05Xh)",
                  write ? "write" : "read", count, count == 1 ? "" : "s", seg, off, linear,
                  r.label.c_str(), r.first, r.end);
    throw GuardViolation(text);
  }
}

}  // namespace emupc

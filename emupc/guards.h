// Memory that a program must not touch. Tests mark linear ranges; every access that the
// program makes through the platform layer is checked against them, so a reader that
// strays (past its load image, say) is caught at the first byte it touches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace emupc {

struct GuardRange {
  uint32_t first = 0;  // linear addresses [first, end)
  uint32_t end = 0;
  std::string label;
  // Memory that DOS later hands to the program (INT 21h 48h) stops being guarded: a
  // block the program was given is its own.
  bool yields_to_allocation = false;
  // Only writes are caught: memory that the program may read but must never change (its
  // own code, say).
  bool writes_only = false;
};

class Guards {
 public:
  void add(GuardRange range);
  void clear() {
    ranges_.clear();
    forget_gaps();
  }
  const std::vector<GuardRange>& ranges() const { return ranges_; }

  // Lifts [first, end) out of every range that yields to allocation.
  void release_allocated(uint32_t first, uint32_t end);

  // Throws GuardViolation when [linear, linear + count) touches a guarded range.
  void check(uint32_t linear, uint32_t count, bool write, uint16_t seg, uint16_t off) const;

 private:
  // The last stretch between guarded ranges that an access of each kind was found in:
  // the accesses of a program come close together, and most need no search.
  struct Gap {
    uint32_t first = 0, end = 0;
  };
  void forget_gaps() { read_gap_ = write_gap_ = Gap{}; }

  std::vector<GuardRange> ranges_;
  mutable Gap read_gap_, write_gap_;
};

}  // namespace emupc

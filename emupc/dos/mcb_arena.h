// DOS's memory arena: a chain of memory control blocks, each a paragraph in front of
// the block it describes. Byte 0 is 'M' (another block follows) or 'Z' (the last),
// word 1 the owner (the PSP segment of the program that owns it, 0 = free), word 3
// the size in paragraphs, bytes 8-15 the owner's name (DOS 4 and later). The next
// control block lies at segment + size + 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "emupc/memory.h"

namespace emupc {

struct Mcb {
  uint16_t segment;  // of the control block; the block itself begins one paragraph on
  char type;         // 'M' or 'Z'
  uint16_t owner;
  uint16_t size;
  uint16_t block() const { return uint16_t(segment + 1); }
};

// DOS error codes of the memory functions.
namespace dos_error {
constexpr uint16_t arena_trashed = 7;
constexpr uint16_t insufficient_memory = 8;
constexpr uint16_t invalid_block = 9;
}  // namespace dos_error

class McbArena {
 public:
  explicit McbArena(Memory& memory) : memory_(memory) {}

  // One free block from first_mcb up to (not including) end_segment.
  void create(uint16_t first_mcb, uint16_t end_segment);
  uint16_t first() const { return first_; }

  struct Result {
    uint16_t error = 0;    // 0, or one of dos_error
    uint16_t segment = 0;  // the block (not its control block)
    uint16_t largest = 0;  // on failure: the most that could have been had
  };

  // First fit: the first free block that is large enough, after joining it with the
  // free blocks behind it, is split and the front part given to the owner.
  Result allocate(uint16_t paragraphs, uint16_t owner);
  // Marks the block free; neighbours are joined lazily by later searches, as DOS does.
  uint16_t release(uint16_t block);
  // Joins the free blocks behind, then shrinks or grows. A grow that does not fit
  // leaves the block as large as it could become, and reports that size (DOS 2-6).
  Result resize(uint16_t block, uint16_t paragraphs, uint16_t owner);

  // The size the block would have after joining the free blocks behind it, without
  // changing anything.
  uint16_t joinable_size(uint16_t block) const;

  // The chain from the first block; throws EmulationError when it is broken.
  std::vector<Mcb> blocks() const;
  Mcb read(uint16_t seg) const;
  void set_owner(uint16_t block, uint16_t owner);
  void set_name(uint16_t block, const std::string& name);

 private:
  void write(const Mcb& m);
  bool valid(uint16_t seg) const;
  uint16_t join_free_behind(uint16_t seg);
  void split(uint16_t seg, uint16_t paragraphs);

  Memory& memory_;
  uint16_t first_ = 0;
};

}  // namespace emupc

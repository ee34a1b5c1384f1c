/*
 * Walks and edits a chain of control blocks that lives in emulated memory, so a program that
 * overwrites them changes what these functions find. Each step checks the type byte before
 * trusting a block and reports a broken chain as an error code, or as an exception from the full
 * listing. Allocating and resizing first merge the free blocks that follow, then cut off what is
 * not needed, while releasing only clears the owner. The chain must be created before the other
 * calls.
 */
#include "emupc/dos/mcb_arena.h"

#include <algorithm>
#include <cstdio>

#include "emupc/errors.h"

namespace emupc {

namespace {
uint32_t at(uint16_t seg) { return uint32_t(seg) << 4; }
// A chain that runs past this many blocks, or past 1 MB, is broken.
constexpr unsigned max_blocks = 0x10000;
}  // namespace

Mcb McbArena::read(uint16_t seg) const {
  return Mcb{seg, char(memory_.read8(at(seg))), memory_.read16(at(seg) + 1),
             memory_.read16(at(seg) + 3)};
}

void McbArena::write(const Mcb& m) {
  memory_.write8(at(m.segment), uint8_t(m.type));
  memory_.write16(at(m.segment) + 1, m.owner);
  memory_.write16(at(m.segment) + 3, m.size);
}

bool McbArena::valid(uint16_t seg) const {
  const char t = char(memory_.read8(at(seg)));
  return t == 'M' || t == 'Z';
}

void McbArena::create(uint16_t first_mcb, uint16_t end_segment) {
  // The control block takes one paragraph itself, so at least one more must follow. From 0100h to
  // 0200h the free block holds FFh paragraphs.
  if (end_segment <= first_mcb + 1) throw std::invalid_argument("no room for a memory arena");
  first_ = first_mcb;
  write(Mcb{first_mcb, 'Z', 0, uint16_t(end_segment - first_mcb - 1)});
  for (unsigned i = 5; i < 16; ++i) memory_.write8(at(first_mcb) + i, 0);
}

// Returns 0, or arena_trashed when a block behind is not a control block.
uint16_t McbArena::join_free_behind(uint16_t seg) {
  Mcb m = read(seg);
  while (m.type == 'M') {
    const uint32_t next_seg = uint32_t(seg) + m.size + 1;
    if (next_seg > 0xFFFF || !valid(uint16_t(next_seg))) return dos_error::arena_trashed;
    const Mcb next = read(uint16_t(next_seg));
    if (next.owner != 0) break;
    // The swallowed control block becomes usable space too: 10h and 20h paragraphs join to 31h.
    // Taking over the type as well ends the loop once the last block is absorbed.
    m.size = uint16_t(m.size + next.size + 1);
    m.type = next.type;
    write(m);
  }
  return 0;
}

void McbArena::split(uint16_t seg, uint16_t paragraphs) {
  Mcb m = read(seg);
  // An exact fit needs no second control block. One spare paragraph is enough for one, which then
  // describes a free block of size 0.
  if (m.size <= paragraphs) return;
  Mcb rest{uint16_t(seg + paragraphs + 1), m.type, 0, uint16_t(m.size - paragraphs - 1)};
  write(rest);
  // write() covers bytes 0 to 4 only, so the rest would otherwise keep what the memory held
  // before.
  for (unsigned i = 5; i < 16; ++i) memory_.write8(at(rest.segment) + i, 0);
  m.type = 'M';
  m.size = paragraphs;
  write(m);
}

McbArena::Result McbArena::allocate(uint16_t paragraphs, uint16_t owner) {
  Result r;
  uint32_t seg = first_;
  for (unsigned n = 0; n < max_blocks; ++n) {
    if (seg > 0xFFFF || !valid(uint16_t(seg))) return Result{dos_error::arena_trashed, 0, 0};
    Mcb m = read(uint16_t(seg));
    if (m.owner == 0) {
      if (uint16_t e = join_free_behind(m.segment)) return Result{e, 0, 0};
      // Joining changed the control block in memory; the old copy would give too small a size here
      // and lead the walk into a swallowed block.
      m = read(m.segment);
      if (m.size >= paragraphs) {
        split(m.segment, paragraphs);
        set_owner(m.block(), owner);
        return Result{0, m.block(), 0};
      }
      if (m.size > r.largest) r.largest = m.size;
    }
    if (m.type == 'Z') {
      r.error = dos_error::insufficient_memory;
      return r;
    }
    seg += uint32_t(m.size) + 1;
  }
  return Result{dos_error::arena_trashed, 0, 0};
}

uint16_t McbArena::release(uint16_t block) {
  const uint16_t seg = uint16_t(block - 1);
  // Block 0 would wrap to a control block at FFFFh, hence the separate test.
  if (block == 0 || !valid(seg)) return dos_error::invalid_block;
  Mcb m = read(seg);
  m.owner = 0;
  write(m);
  return 0;
}

McbArena::Result McbArena::resize(uint16_t block, uint16_t paragraphs, uint16_t owner) {
  const uint16_t seg = uint16_t(block - 1);
  // DOSBox answers a segment without a control block with 7 here (and with 9 in 49h).
  if (block == 0 || !valid(seg)) return Result{dos_error::arena_trashed, 0, 0};
  if (uint16_t e = join_free_behind(seg)) return Result{e, 0, 0};
  Mcb m = read(seg);
  // The join above stays in effect on this failure, but the owner is not changed.
  if (paragraphs > m.size) return Result{dos_error::insufficient_memory, 0, m.size};
  split(seg, paragraphs);
  set_owner(block, owner);
  return Result{0, block, 0};
}

uint16_t McbArena::joinable_size(uint16_t block) const {
  Mcb m = read(uint16_t(block - 1));
  uint32_t size = m.size;
  uint32_t seg = m.segment;
  // Follows the same path as join_free_behind(), but a broken link just ends the count.
  while (m.type == 'M') {
    seg += uint32_t(m.size) + 1;
    if (seg > 0xFFFF || !valid(uint16_t(seg))) break;
    m = read(uint16_t(seg));
    if (m.owner != 0) break;
    size += uint32_t(m.size) + 1;
  }
  return uint16_t(std::min<uint32_t>(size, 0xFFFF));
}

std::vector<Mcb> McbArena::blocks() const {
  std::vector<Mcb> chain;
  uint32_t seg = first_;
  for (unsigned n = 0; n < max_blocks; ++n) {
    if (seg > 0xFFFF || !valid(uint16_t(seg))) {
      char text[80];
      std::snprintf(text, sizeof text, "the memory arena is broken at %04Xh", unsigned(seg));
      throw EmulationError(text);
    }
    const Mcb m = read(uint16_t(seg));
    chain.push_back(m);
    if (m.type == 'Z') return chain;
    seg += uint32_t(m.size) + 1;
  }
  throw EmulationError("the memory arena does not end");
}

void McbArena::set_owner(uint16_t block, uint16_t owner) {
  Mcb m = read(uint16_t(block - 1));
  m.owner = owner;
  write(m);
}

void McbArena::set_name(uint16_t block, const std::string& name) {
  // Shorter names are padded with zeros; a name of eight or more characters fills the field with
  // no terminator.
  for (unsigned i = 0; i < 8; ++i)
    memory_.write8(at(uint16_t(block - 1)) + 8 + i, i < name.size() ? uint8_t(name[i]) : 0);
}

}  // namespace emupc

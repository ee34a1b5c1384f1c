/*
 * Gives host routines and host objects addresses in the emulated memory: a routine is found again
 * by the linear address of its own IRET byte, and an object is read through a window that fetches
 * its bytes at each access.
 */
#include "emupc/bios/rom.h"

#include <algorithm>

#include "emupc/errors.h"

namespace emupc {

namespace {
constexpr uint8_t iret_opcode = 0xCF;
}

FarPtr RomRoutines::add(std::string name, Routine routine) {
  if (next_ >= end_offset) throw EmulationError("no room left for routines in the system ROM");
  const FarPtr at{next_, segment};
  next_ = uint16_t(next_ + entry_bytes);
  const uint32_t linear = Memory::linear(at);
  memory_.burn8(linear, iret_opcode);
  entries_.push_back(Entry{linear, at, std::move(name), std::move(routine)});
  return at;
}

// Matches the exact start address only; an address inside an entry gives nullptr.
const RomRoutines::Entry* RomRoutines::find(uint32_t linear) const {
  for (const Entry& e : entries_)
    if (e.linear == linear) return &e;
  return nullptr;
}

BounceArea::BounceArea(Memory& memory) {
  const uint32_t first = uint32_t(segment) << 4;
  memory.set_area(first, first + window_bytes * windows, Memory::Area::rom);
  memory.map(first, first + window_bytes * windows, *this);
}

// Windows are keyed by the object's address alone and are not given back here, so repeated calls
// for one object share a window.
FarPtr BounceArea::address_of(const void* host_object, uint32_t bytes) {
  if (bytes > window_bytes) throw EmulationError("a host object larger than a bounce window");
  const auto* p = static_cast<const uint8_t*>(host_object);
  size_t slot = 0;
  while (slot < objects_.size() && objects_[slot].bytes != p) ++slot;
  if (slot == objects_.size()) {
    if (slot == windows) throw EmulationError("the bounce area has no free window left");
    objects_.push_back({p, 0});
  }
  // The readable size only grows: 17 bytes, then 4 for the same object, leaves 17.
  objects_[slot].size = std::max(objects_[slot].size, bytes);
  // Windows start on paragraph boundaries, so the offset is always 0.
  return FarPtr{0, uint16_t(segment + slot * (window_bytes >> 4))};
}

uint8_t BounceArea::read(uint32_t linear) {
  const uint32_t at = linear - (uint32_t(segment) << 4);
  const uint32_t slot = at / window_bytes;
  const uint32_t in_window = at % window_bytes;
  // An empty window, or the part of one behind its object, reads as an empty ROM socket.
  if (slot >= objects_.size() || in_window >= objects_[slot].size) return 0xFF;
  // Read from the host object itself, which must therefore outlive its use here.
  return objects_[slot].bytes[in_window];
}

}  // namespace emupc

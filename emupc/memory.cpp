/*
 * Carries out CPU-style accesses on a single array of cells, one byte at a time. Words, pointers
 * and blocks all break down into read8 and write8, which wrap the address, offer it to a mapped
 * device first and only then touch the cells. The far_ forms check the segment limit before they
 * form a linear address. The burn functions and host_pointer bypass that route and reach the cells
 * directly. Device lookup rests on two structures that map() must keep in step: the mapping list
 * and the per-page table.
 */
#include "emupc/memory.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "emupc/errors.h"

namespace emupc {

namespace {

// The cells of machines that are gone, kept for the next ones: a new megabyte costs
// 256 page faults as it is first touched, and runs that build a machine per input (the
// fuzz targets) spend much of their time there. A kept block is cleared as a new one.
constexpr size_t spare_cells_kept = 2;
// One list per thread, so taking and returning blocks needs no lock; a block stays with the thread
// that destroyed its machine.
thread_local std::vector<std::unique_ptr<uint8_t[]>> spare_cells;

// Kept blocks carry no size, so every caller must ask for the same count.
std::unique_ptr<uint8_t[]> cleared_cells(size_t count) {
  if (spare_cells.empty()) return std::unique_ptr<uint8_t[]>(new uint8_t[count]());
  std::unique_ptr<uint8_t[]> cells = std::move(spare_cells.back());
  spare_cells.pop_back();
  std::fill_n(cells.get(), count, uint8_t(0));
  return cells;
}

}  // namespace

Memory::Memory() : cells_(cleared_cells(bytes)) { areas_.fill(Area::ram); }

Memory::~Memory() {
  if (spare_cells.size() < spare_cells_kept) spare_cells.push_back(std::move(cells_));
}

// The address must already be below 1 MB, since it indexes the page table unchecked.
MemoryDevice* Memory::device_at(uint32_t linear) const {
  const PageDevice& page = page_devices_[linear / page_bytes];
  if (!page.shared) return page.device;
  // Searched from the newest mapping back, so that the later of two overlapping ones answers.
  for (auto it = mappings_.rbegin(); it != mappings_.rend(); ++it)
    if (linear >= it->first && linear < it->end) return it->device;
  return nullptr;
}

bool Memory::plain(uint32_t linear, uint32_t count) const {
  for (uint32_t i = 0; i < count; ++i)
    if (device_at((linear + i) & (bytes - 1))) return false;
  return true;
}

uint8_t Memory::read8(uint32_t linear) const {
  linear &= bytes - 1;
  if (!mappings_.empty())
    if (MemoryDevice* d = device_at(linear)) return d->read(linear);
  return cells_[linear];
}

void Memory::write8(uint32_t linear, uint8_t value) {
  linear &= bytes - 1;
  if (!mappings_.empty())
    if (MemoryDevice* d = device_at(linear)) return d->write(linear, value);
  // Dropping writes outside RAM also keeps the FFh cells of absent pages intact.
  if (area(linear) == Area::ram) cells_[linear] = value;
}

// A word at linear FFFFFh takes its high byte from address 0, as the address wraps.
uint16_t Memory::read16(uint32_t linear) const {
  return uint16_t(read8(linear) | read8(linear + 1) << 8);
}

void Memory::write16(uint32_t linear, uint16_t value) {
  write8(linear, uint8_t(value));
  write8(linear + 1, uint8_t(value >> 8));
}

void Memory::write(uint32_t linear, std::span<const uint8_t> data) {
  for (size_t i = 0; i < data.size(); ++i) write8(linear + uint32_t(i), data[i]);
}

void Memory::check_within_segment(uint16_t seg, uint16_t off, uint32_t count) {
  // The sum is taken in 32 bits so that it cannot wrap: one byte at offset FFFFh gives 10000h and
  // passes, two give 10001h and throw.
  if (uint32_t(off) + count > 0x10000) {
    char text[120];
    std::snprintf(text, sizeof text,
                  "an access of %u bytes at %04X:%04X runs past the end of its segment", count, seg,
                  off);
    throw EmulationError(text);
  }
}

uint8_t Memory::far_read8(uint16_t seg, uint16_t off) const { return read8(linear(seg, off)); }

uint16_t Memory::far_read16(uint16_t seg, uint16_t off) const {
  check_within_segment(seg, off, 2);
  return read16(linear(seg, off));
}

void Memory::far_write8(uint16_t seg, uint16_t off, uint8_t value) {
  write8(linear(seg, off), value);
}

void Memory::far_write16(uint16_t seg, uint16_t off, uint16_t value) {
  check_within_segment(seg, off, 2);
  write16(linear(seg, off), value);
}

void Memory::far_read(uint16_t seg, uint16_t off, std::span<uint8_t> out) const {
  check_within_segment(seg, off, uint32_t(out.size()));
  const uint32_t base = linear(seg, off);
  for (size_t i = 0; i < out.size(); ++i) out[i] = read8(base + uint32_t(i));
}

void Memory::far_write(uint16_t seg, uint16_t off, std::span<const uint8_t> data) {
  check_within_segment(seg, off, uint32_t(data.size()));
  const uint32_t base = linear(seg, off);
  for (size_t i = 0; i < data.size(); ++i) write8(base + uint32_t(i), data[i]);
}

FarPtr Memory::far_read_pointer(uint16_t seg, uint16_t off) const {
  check_within_segment(seg, off, 4);
  // The offset word comes first in memory, then the segment. The check above ensures that off + 2
  // does not wrap.
  return FarPtr{far_read16(seg, off), far_read16(seg, uint16_t(off + 2))};
}

void Memory::far_write_pointer(uint16_t seg, uint16_t off, FarPtr p) {
  check_within_segment(seg, off, 4);
  far_write16(seg, off, p.off);
  far_write16(seg, uint16_t(off + 2), p.seg);
}

void Memory::set_area(uint32_t first, uint32_t end, Area kind) {
  if (first % page_bytes || end % page_bytes || first > end || end > bytes)
    throw std::invalid_argument("memory areas are whole 4K pages within 1 MB");
  for (uint32_t page = first / page_bytes; page < end / page_bytes; ++page) areas_[page] = kind;
  // Nothing on the bus reads as all ones.
  if (kind == Area::absent) std::memset(&cells_[first], 0xFF, end - first);
}

void Memory::burn(uint32_t linear, std::span<const uint8_t> data) {
  // Comparing with the room left avoids a sum that could overflow.
  if (linear > bytes || data.size() > bytes - linear)
    throw std::invalid_argument("ROM contents beyond 1 MB");
  std::copy(data.begin(), data.end(), &cells_[linear]);
}

void Memory::burn8(uint32_t linear, uint8_t value) { cells_[linear & (bytes - 1)] = value; }

void Memory::burn16(uint32_t linear, uint16_t value) {
  burn8(linear, uint8_t(value));
  burn8(linear + 1, uint8_t(value >> 8));
}

void Memory::fill(uint32_t first, uint32_t count, uint8_t value) {
  // Plain RAM pages at once; anything else byte by byte, as the bus would see it.
  uint32_t a = first;
  const uint32_t end = std::min<uint32_t>(first + count, bytes);
  while (a < end) {
    // Each round stops at a page boundary, as the area may change there: 1800h to 3400h is done as
    // 1800h-2000h, 2000h-3000h and 3000h-3400h.
    const uint32_t page_end = std::min(end, (a / page_bytes + 1) * page_bytes);
    bool plain = area(a) == Area::ram;
    for (const Mapping& m : mappings_)
      if (m.first < page_end && a < m.end) plain = false;
    if (plain) {
      std::memset(&cells_[a], value, page_end - a);
    } else {
      for (uint32_t i = a; i < page_end; ++i) write8(i, value);
    }
    a = page_end;
  }
}

void Memory::map(uint32_t first, uint32_t end, MemoryDevice& device) {
  if (first >= end || end > bytes) throw std::invalid_argument("mapping outside 1 MB");
  // Only the pointer is kept, so the device must outlive its use here.
  mappings_.push_back(Mapping{first, end, &device});
  for (uint32_t page = first / page_bytes; page * page_bytes < end; ++page) {
    // Mapping 1800h to 3000h marks page 1 shared and gives page 2 to the device directly. A later
    // partial mapping turns a whole page shared, and the older entry in the list still answers for
    // the rest.
    const bool whole = first <= page * page_bytes && (page + 1) * page_bytes <= end;
    page_devices_[page] = whole ? PageDevice{&device, false} : PageDevice{nullptr, true};
  }
}

uint8_t* Memory::host_pointer(uint32_t linear, uint32_t count) {
  if (linear > bytes || count > bytes - linear)
    throw EmulationError("host view of memory beyond 1 MB");
  for (uint32_t a = linear; a < linear + count; a += 1) {
    // Accesses through the returned pointer never reach write8 or a device, so every byte must be
    // one where that makes no difference.
    if (area(a) != Area::ram || (!mappings_.empty() && device_at(a)))
      throw EmulationError("host view of memory that is not plain RAM");
  }
  return &cells_[linear];
}

std::optional<uint32_t> Memory::linear_of(const void* p) const {
  const auto* b = static_cast<const uint8_t*>(p);
  const uint8_t* base = cells_.get();
  // Compare as integers: pointers into other objects are not ordered against ours.
  const auto at = reinterpret_cast<uintptr_t>(b);
  const auto lo = reinterpret_cast<uintptr_t>(base);
  // The end is exclusive: a pointer just past the last cell is not ours.
  if (at < lo || at >= lo + bytes) return std::nullopt;
  return uint32_t(at - lo);
}

}  // namespace emupc

#include "emupc/vga/memory.h"

#include <algorithm>
#include <stdexcept>

namespace emupc {

namespace {
constexpr uint32_t max_plane_bytes = 0x80000;  // 2M of video memory
}  // namespace

VgaMemory::VgaMemory(uint32_t plane_bytes, const VgaSequencer& sequencer,
                     const VgaGraphicsController& graphics)
    : plane_bytes_(plane_bytes), sequencer_(sequencer), graphics_(graphics) {
  if (plane_bytes == 0 || (plane_bytes & (plane_bytes - 1)) || plane_bytes > max_plane_bytes)
    throw std::invalid_argument("a video memory plane is a power of two up to 512K");
  for (auto& p : planes_) p.assign(plane_bytes, 0);
}

void VgaMemory::clear() {
  for (auto& p : planes_) std::fill(p.begin(), p.end(), uint8_t(0));
}

// The VGA's chain 4 keeps the address and uses every fourth byte of each plane (as the
// CRTC's doubleword addressing reads them); packed addressing divides the linear byte
// by four, so that no byte of a plane is left out.
void VgaMemory::chain4_address(uint32_t offset, uint32_t bank, unsigned& plane,
                               uint32_t& at) const {
  if (packed_) {
    const uint32_t a = offset + bank;
    plane = a & 3;
    at = (a >> 2) & (plane_bytes_ - 1);
    return;
  }
  plane = offset & 3;
  at = plane_offset(offset & ~3u, bank);
}

uint8_t VgaMemory::cpu_read(uint32_t offset) {
  unsigned plane = graphics_.read_map();
  if (sequencer_.chain4()) {
    chain4_address(offset, read_bank_, plane, offset);
  } else {
    if (graphics_.host_odd_even()) plane = (plane & 2) | (offset & 1);
    offset = plane_offset(offset, read_bank_);
  }
  for (unsigned p = 0; p < 4; ++p) latches_[p] = planes_[p][offset];
  if (graphics_.read_mode() == 0) return latches_[plane];

  // Read mode 1: a 1 for each pixel whose colour, in the planes that count, equals
  // the colour compare value.
  uint8_t differ = 0;
  for (unsigned p = 0; p < 4; ++p) {
    if (!(graphics_.colour_dont_care() >> p & 1)) continue;
    const uint8_t want = (graphics_.colour_compare() >> p & 1) ? 0xFF : 0x00;
    differ |= uint8_t(latches_[p] ^ want);
  }
  return uint8_t(~differ);
}

// What one plane receives for a CPU byte: the write mode's data, through the logical
// function with the latch, with the bit mask keeping the latch's other bits.
VgaMemory::WriteSetup VgaMemory::write_setup(uint8_t value) const {
  const unsigned rot = graphics_.rotate_count();
  return WriteSetup{value,
                    uint8_t((value >> rot) | (value << ((8 - rot) & 7))),
                    graphics_.write_mode(),
                    graphics_.logical_function(),
                    graphics_.bit_mask(),
                    graphics_.set_reset(),
                    graphics_.enable_set_reset()};
}

uint8_t VgaMemory::write_data(const WriteSetup& w, unsigned plane) const {
  const uint8_t set_reset = (w.set_reset >> plane & 1) ? 0xFF : 0x00;
  uint8_t data = 0;
  uint8_t mask = w.bit_mask;
  const uint8_t latch = latches_[plane];
  switch (w.mode) {
    case 0:
      data = (w.enable_set_reset >> plane & 1) ? set_reset : w.rotated;
      break;
    case 1:
      return latch;
    case 2:
      data = (w.value >> plane & 1) ? 0xFF : 0x00;
      break;
    case 3:
      data = set_reset;
      mask &= w.rotated;
      break;
  }
  switch (w.function) {
    case 1:
      data &= latch;
      break;
    case 2:
      data |= latch;
      break;
    case 3:
      data ^= latch;
      break;
    default:
      break;
  }
  return uint8_t((data & mask) | (latch & ~mask));
}

void VgaMemory::cpu_write(uint32_t offset, uint8_t value) {
  // Write mode 3 is the VGA's; an EGA's graphics controller does not define it.
  if (graphics_.write_mode() == 3 && !graphics_.is_vga()) return;
  uint8_t planes = sequencer_.map_mask();
  if (sequencer_.chain4()) {
    unsigned plane = 0;
    chain4_address(offset, write_bank_, plane, offset);
    planes &= uint8_t(1u << plane);
  } else {
    if (sequencer_.odd_even_writes()) planes &= (offset & 1) ? 0x0A : 0x05;
    offset = plane_offset(offset, write_bank_);
  }
  const WriteSetup w = write_setup(value);
  if (w.mode == 0 && w.function == 0 && w.bit_mask == 0xFF && w.enable_set_reset == 0) {
    // The most common write (clears, copies, the decoders' stores): the rotated byte
    // into every plane the map mask enables, nothing of the latches.
    for (unsigned p = 0; p < 4; ++p)
      if (planes >> p & 1) planes_[p][offset] = w.rotated;
    return;
  }
  for (unsigned p = 0; p < 4; ++p)
    if (planes >> p & 1) planes_[p][offset] = write_data(w, p);
}

void VgaMemory::set_bank_offsets(uint32_t read, uint32_t write) {
  read_bank_ = read;
  write_bank_ = write;
}

}  // namespace emupc

// Video memory of an EGA or VGA: four planes side by side, and the four latches that
// every CPU read fills. The processor reaches the planes through the graphics
// controller's window; the sequencer decides which planes a write reaches, the
// graphics controller what is written and what a read returns.
//
// Addressing, for an offset into the window:
// - chain 4 (VGA): address bits 0-1 select the plane, the plane offset is the address
//   with those two bits cleared (so mode 13h uses every fourth byte of each plane, as
//   the CRTC's doubleword addressing reads them);
// - odd/even (sequencer memory mode bit 2 clear for writes, graphics mode bit 4 set
//   for reads): address bit 0 selects plane 0 or 1 (2 or 3 with the map mask, or
//   the read map select's bit 1); the plane offset is the address itself, so a text
//   cell's character lies in plane 0 at its even offset and its attribute in plane 1
//   at the odd offset above, as DOSBox keeps them;
// - otherwise the offset is the address in every plane.
// A plane smaller than 64K (an EGA with 128K has 32K planes) repeats through its
// address range.
//
// A super-VGA chipset holds more: planes beyond 64K, reached through bank offsets that
// the chipset sets when its bank register is written (reads and writes have one each;
// on a plain VGA both are 0). The window offset may reach past 64K where the memory map
// decodes 128K (A0000h-BFFFFh), which a 16-colour super-VGA mode uses for its large
// planes. The unit of the bank offsets depends on the addressing:
// - planar, odd/even and VGA chain 4: plane bytes, added to the plane offset;
// - packed (a super-VGA 256-colour mode: chain 4 over all of video memory): bytes of
//   linear video memory. Window offset plus bank offset is the linear byte a, which
//   lies in plane a AND 3 at plane offset a / 4, so that four planes of N bytes hold
//   4N consecutive pixels. The map mask still gates the plane a write reaches.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "emupc/vga/graphics.h"
#include "emupc/vga/sequencer.h"

namespace emupc {

class VgaMemory {
 public:
  VgaMemory(uint32_t plane_bytes, const VgaSequencer& sequencer,
            const VgaGraphicsController& graphics);

  // CPU accesses, by offset into the graphics controller's window.
  uint8_t cpu_read(uint32_t offset);
  void cpu_write(uint32_t offset, uint8_t value);

  // Side-effect-free views and direct access (the renderer, the BIOS's font loading,
  // tests).
  uint32_t plane_bytes() const { return plane_bytes_; }
  uint8_t peek(unsigned plane, uint32_t offset) const {
    return planes_[plane & 3][offset & (plane_bytes_ - 1)];
  }
  void poke(unsigned plane, uint32_t offset, uint8_t value) {
    planes_[plane & 3][offset & (plane_bytes_ - 1)] = value;
  }
  uint8_t latch(unsigned plane) const { return latches_[plane & 3]; }
  // Linear video memory as packed addressing lays it out: byte a in plane a AND 3 at
  // plane offset a / 4 (wrapping at the end of memory).
  uint32_t linear_bytes() const { return 4 * plane_bytes_; }
  uint8_t peek_linear(uint32_t a) const { return peek(a & 3, a >> 2); }
  void poke_linear(uint32_t a, uint8_t value) { poke(a & 3, a >> 2, value); }
  // Every byte of every plane to 0.
  void clear();

  // Packed addressing of chain 4 (a super-VGA 256-colour mode), or the VGA's.
  void set_packed(bool packed) { packed_ = packed; }
  bool packed() const { return packed_; }

  // Bank offsets: plane bytes, or linear bytes under packed addressing.
  void set_bank_offsets(uint32_t read, uint32_t write);
  uint32_t read_bank_offset() const { return read_bank_; }
  uint32_t write_bank_offset() const { return write_bank_; }

 private:
  // The graphics controller's settings for one CPU write, read once for its planes.
  struct WriteSetup {
    uint8_t value, rotated;
    unsigned mode, function;
    uint8_t bit_mask, set_reset, enable_set_reset;
  };
  WriteSetup write_setup(uint8_t value) const;
  uint8_t write_data(const WriteSetup& w, unsigned plane) const;
  uint32_t plane_offset(uint32_t offset, uint32_t bank) const {
    return (offset + bank) & (plane_bytes_ - 1);
  }
  // The plane and plane offset of a CPU access under chain 4.
  void chain4_address(uint32_t offset, uint32_t bank, unsigned& plane, uint32_t& at) const;

  uint32_t plane_bytes_;
  const VgaSequencer& sequencer_;
  const VgaGraphicsController& graphics_;
  std::array<std::vector<uint8_t>, 4> planes_;
  std::array<uint8_t, 4> latches_{};
  uint32_t read_bank_ = 0;
  uint32_t write_bank_ = 0;
  bool packed_ = false;
};

}  // namespace emupc

// An indexed register file of the EGA or VGA: an index register and the data registers
// it selects, at two adjacent ports (the sequencer, graphics controller and CRT
// controller are built this way). The registers of each file, with what their bits do,
// are in the file's own unit.
//
// On a VGA the index and every data register read back as written (bits a register
// does not implement read 0). On an EGA none of them can be read: the read finds
// nothing driving the bus and gives FFh, except where a unit says otherwise.
//
// Indexes beyond the standard ones go to the chipset's extension, when one is set;
// without one a write is lost and a read gives 00h, the value a plain VGA's data port
// returns for an index it does not decode.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "emupc/vga/types.h"

namespace emupc {

template <size_t Count>
class VgaRegisterFile {
 public:
  static constexpr size_t register_count = Count;

  explicit VgaRegisterFile(VgaGeneration generation) : generation_(generation) {}

  VgaGeneration generation() const { return generation_; }
  bool is_vga() const { return generation_ == VgaGeneration::vga; }

  // Port access: the index register.
  void write_index(uint8_t value) { index_ = value; }
  uint8_t read_index() const { return is_vga() ? index_ : floating_bus; }

  // Side-effect-free views, for the renderer, the BIOS and tests.
  uint8_t index() const { return index_; }
  uint8_t peek(uint8_t index) const {
    if (index < Count) return regs_[index];
    return extension_ ? extension_->peek(index).value_or(0) : 0;
  }

  void set_extension(ExtensionRegisters* extension) { extension_ = extension; }

 protected:
  // What a data write to an index outside the standard set does.
  void write_beyond(uint8_t index, uint8_t value) {
    if (extension_) extension_->write(index, value);
  }
  uint8_t read_beyond(uint8_t index) {
    if (extension_)
      if (auto v = extension_->read(index)) return *v;
    return is_vga() ? 0x00 : floating_bus;
  }

  VgaGeneration generation_;
  uint8_t index_ = 0;
  std::array<uint8_t, Count> regs_{};
  ExtensionRegisters* extension_ = nullptr;
};

}  // namespace emupc

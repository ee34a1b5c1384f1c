// The attribute controller (3C0h): one port for both index and data, told apart by a
// flip-flop that every write to 3C0h toggles and every read of input status 1 puts
// back to "index". On a VGA, 3C0h reads back the index and 3C1h the selected register;
// on an EGA neither can be read (FFh).
//
//   index   --x- ----  palette address source: 1 = the palette drives the display;
//                      0 = the display is blank (and the palette may be loaded)
//           ---x xxxx  register
//   00h-0Fh palette    --xx xxxx  colour for each 4-bit pixel or text colour value:
//                                 on an EGA the rgbRGB signal, on a VGA a DAC index
//   10h mode control   x--- ----  palette bits 5-4 from colour select bits 1-0 (VGA)
//                      -x-- ----  8-bit colour: two 4-bit values make one pixel (VGA)
//                      --x- ----  panning ends at the line compare (VGA)
//                      ---- x---  blink (text: attribute bit 7; graphics: value bit 3)
//                      ---- -x--  line graphics: column 9 repeats C0h-DFh
//                      ---- --x-  monochrome attributes
//                      ---- ---x  graphics
//   11h overscan       the border colour
//   12h colour plane enable  ---- xxxx  planes that reach the palette
//   13h horizontal pel panning  ---- xxxx
//   14h colour select (VGA)  ---- xx--  DAC index bits 7-6; ---- --xx  bits 5-4
//
// On a VGA the palette registers take a write only while the palette address source
// is 0; with it set, the write is lost (the display owns the palette then).
#pragma once

#include <array>
#include <cstdint>

#include "emupc/vga/types.h"

namespace emupc {

class VgaAttributeController {
 public:
  static constexpr uint8_t mode_control_index = 0x10;
  static constexpr uint8_t overscan_index = 0x11;
  static constexpr uint8_t plane_enable_index = 0x12;
  static constexpr uint8_t panning_index = 0x13;
  static constexpr uint8_t colour_select_index = 0x14;

  explicit VgaAttributeController(VgaGeneration generation) : generation_(generation) {}

  // Port access.
  void write(uint8_t value);                           // 3C0h
  uint8_t read_index() const;                          // 3C0h
  uint8_t read_data() const;                           // 3C1h
  void reset_flip_flop() { expecting_data_ = false; }  // a read of input status 1

  // Side-effect-free views.
  bool expecting_data() const { return expecting_data_; }
  uint8_t index() const { return index_ & 0x1F; }
  bool palette_address_source() const { return index_ & 0x20; }
  uint8_t peek(uint8_t index) const { return index < registers ? regs_[index] : 0; }
  uint8_t palette(unsigned i) const { return regs_[i & 0x0F] & 0x3F; }
  uint8_t mode_control() const { return regs_[mode_control_index]; }
  bool graphics() const { return regs_[mode_control_index] & 0x01; }
  bool monochrome() const { return regs_[mode_control_index] & 0x02; }
  bool blink() const { return regs_[mode_control_index] & 0x08; }
  bool colour_8bit() const { return is_vga() && (regs_[mode_control_index] & 0x40); }
  bool palette_bits_54_select() const { return is_vga() && (regs_[mode_control_index] & 0x80); }
  uint8_t overscan() const { return regs_[overscan_index]; }
  uint8_t plane_enable() const { return regs_[plane_enable_index] & 0x0F; }
  uint8_t panning() const { return regs_[panning_index] & 0x0F; }
  uint8_t colour_select() const { return is_vga() ? regs_[colour_select_index] & 0x0F : 0; }

  // The value the attribute controller sends on for a 4-bit colour value: the palette
  // register, with the colour select register's bits where the mode asks for them (a
  // DAC index on a VGA, the six colour lines on an EGA).
  uint8_t colour_out(uint8_t value) const;

 private:
  static constexpr uint8_t registers = 0x15;
  bool is_vga() const { return generation_ == VgaGeneration::vga; }
  uint8_t register_count() const { return is_vga() ? 0x15 : 0x14; }

  VgaGeneration generation_;
  bool expecting_data_ = false;
  uint8_t index_ = 0;
  std::array<uint8_t, registers> regs_{};
};

}  // namespace emupc

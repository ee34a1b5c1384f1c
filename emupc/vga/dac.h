// The VGA's colour DAC: 256 colour registers of 6 bits per gun, and the pixel mask.
//
//   3C6h      pixel mask: ANDed with every index before the lookup
//   3C7h      write: the colour that reads start at; read: the DAC state, 03h after
//             a read index was written, 00h after a write index
//   3C8h      write: the colour that writes start at; read: the address register
//   3C9h      data: red, green, blue in turn; after the third the colour number
//             advances by itself. Values are 6 bits: the top two bits of a write are
//             lost and read back as 0.
//
// Reads and writes keep an index each, as DOSBox has them: writing 3C7h sets the read
// index and puts the write index one above it (so 3C8h then reads the index plus 1, as
// on IBM's VGA, whose single address register has prefetched the colour); each third
// read advances the read index, each third write stores the colour at the write index
// and advances that. 3C8h reads the write index.
#pragma once

#include <array>
#include <cstdint>

namespace emupc {

struct DacColour {
  uint8_t r = 0, g = 0, b = 0;  // 0..63
  friend bool operator==(const DacColour&, const DacColour&) = default;
};

class VgaDac {
 public:
  void write_pixel_mask(uint8_t v) { mask_ = v; }
  uint8_t read_pixel_mask() const { return mask_; }
  void write_read_index(uint8_t v);   // 3C7h
  void write_write_index(uint8_t v);  // 3C8h
  uint8_t read_state() const { return reading_ ? 0x03 : 0x00; }
  uint8_t read_address() const { return write_index_; }
  void write_data(uint8_t v);  // 3C9h
  uint8_t read_data();         // 3C9h

  // Side-effect-free views, and the BIOS's direct loading of its default tables.
  const DacColour& colour(unsigned i) const { return colours_[i & 0xFF]; }
  void set_colour(unsigned i, DacColour c);
  uint8_t pixel_mask() const { return mask_; }
  unsigned component() const { return component_; }

 private:
  std::array<DacColour, 256> colours_{};
  uint8_t mask_ = 0xFF;
  uint8_t read_index_ = 0;
  uint8_t write_index_ = 0;
  bool reading_ = false;
  unsigned component_ = 0;
  DacColour pending_{};  // the write being assembled
};

}  // namespace emupc

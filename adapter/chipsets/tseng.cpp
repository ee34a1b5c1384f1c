// Tseng Labs: the segment select port 3CDh holds what is written to it. An ET4000 also
// keeps values in CRTC register 33h, which the ET3000 lacks; on the ET4000 the
// extensions are then enabled with the key sequence 03h to 3BFh, A0h to 3D8h.
#include "adapter/chipsets/tseng.h"

#include "adapter/chipsets/unit.h"

namespace {

// CRTC register 33h (ET4000 extended start address):
//   ---- xxxx  keeps what is written
constexpr vga::Crtc extended_start = vga::Crtc(0x33);
constexpr uint8_t low_nibble = 0x0F;

constexpr Port hercules_compatibility = port(0x3BF);
constexpr Port mode_control = port(0x3D8);
constexpr uint8_t key_first = 0x03;
constexpr uint8_t key_second = 0xA0;

// Segment select, port 3CDh.
//   ET3000:  -x-- ----  64K segments
//            --xx x---  read bank
//            ---- -xxx  write bank
//   ET4000:  xxxx ----  read bank
//            ---- xxxx  write bank
constexpr Port segment_select = port(0x3CD);
constexpr uint8_t et3000_64k_segments = 0x40;
constexpr uint8_t et3000_bank_bits = 0x07;
static_assert(banks_of_field(et3000_bank_bits) == et3000_banks);
static_assert(banks_of_field(bank_nibble) == et4000_banks);

bool crtc_keeps(vga::CrtcPort crtc, uint8_t value) {
  vga::crtc_write(crtc, extended_start, value);
  return (vga::crtc_read(crtc, extended_start) & low_nibble) == value;
}

bool port_keeps(Port p, uint8_t value) {
  port_out8(p, value);
  return port_in8(p) == value;
}

void enable_et4000_extensions() {
  port_out8(hercules_compatibility, key_first);
  port_out8(mode_control, key_second);
}

}  // namespace

// Both registers get back what they held, whether or not they kept the test values:
// on a chip that is no Tseng, 3CDh may be another chip's register (the segment select
// of an ET3000 that reads bit 7 back as 0, say, which moves the text window).
uint8_t tseng_identify() {
  const vga::CrtcPort crtc = vga::colour_crtc;
  const uint8_t kept_crtc = vga::crtc_read(crtc, extended_start);
  const bool et4000 = crtc_keeps(crtc, 0x0A) && crtc_keeps(crtc, 0x05);
  vga::crtc_write(crtc, extended_start, kept_crtc);
  if (et4000) enable_et4000_extensions();

  const uint8_t kept_segment = port_in8(segment_select);
  const bool tseng = port_keeps(segment_select, 0xAA) && port_keeps(segment_select, 0x55);
  port_out8(segment_select, kept_segment);
  if (!tseng) return not_this_chipset;
  return et4000 ? format::chipset::et4000 : format::chipset::et3000;
}

void et3000_select_bank(uint8_t b) {
  b &= et3000_bank_bits;
  port_out8(segment_select, uint8_t(et3000_64k_segments | b << 3 | b));
}

void et4000_select_bank(uint8_t b) {
  enable_et4000_extensions();
  port_out8(segment_select, both_nibbles(b));
}

// One table of line-coded (super-VGA and 256-colour) pictures shown by the viewer on a
// machine of a given chipset, with what the viewer must do: show the picture in a given
// mode, with the lines placed through the chipset's banks, or refuse it with
// "Unsupported video mode." and leave the operator's screen as it was. The real stub
// runs it under DOSBox (tests/dosbox/dosbox_svga.cpp), the emulated PC on the card of the
// same chip (tests/adapter_svga_table_run_test.cpp), leaving out the cases that record
// where DOSBox differs from the real chip.
//
// The pictures are made by the builder from their size, colours and capturing chipset:
// pixels that differ from line to line and from one group of eight columns to the next
// (so that the runs keep even a 1024x768 picture within the memory of a DOS program),
// the fixtures' DAC table and an attribute palette that is not the identity.
#pragma once

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/payload_format.h"
#include "builder/line_coded.h"
#include "builder/mode_registers.h"
#include "builder/picture_file.h"
#include "testing/fixtures.h"
#include "tests/support/line_coded.h"

namespace svga {

using line_test::Bytes;
namespace chipset = format::chipset;

struct LinePicture {
  uint16_t width;
  uint16_t height;
  bool colours_256;
  uint8_t captured_id;    // chipset id of the machine that captured it
  uint8_t captured_mode;  // its BIOS mode there
  // The mode byte holds captured_mode although the chipset's mode for the size is
  // another: a damaged byte.
  bool mode_byte_damaged = false;
};

enum class Outcome : uint8_t {
  shown,        // in `shown_mode`, exit code 0, left on the screen by the quiet answer
  unsupported,  // "Unsupported video mode.", exit code 255, the screen untouched
};

struct SvgaCase {
  const char* name;     // at most 7 characters: DOS file names are made from it
  const char* machine;  // DOSBox machine= value
  uint8_t present_id;   // the chipset id the viewer finds on that machine
  LinePicture picture;
  Outcome outcome;
  uint8_t shown_mode = 0;  // Outcome::shown: the BIOS mode of the picture on the screen
  // Where DOSBox differs from the real chip, so that the case shows what DOSBox does.
  const char* dosbox_differs = nullptr;
};

#define DOSBOX_ET3000 \
  "DOSBox's ET3000 reads AAh written to 3CDh back as 2Ah: no Tseng chip is found, id 0"

// The 64K banks that a 256-colour picture's screen memory reaches.
inline unsigned banks_of(const LinePicture& p) {
  return unsigned((uint32_t(p.width) * p.height + 0xFFFF) >> 16);
}

// The colour number of pixel (x, y): the same for eight columns, different from the
// next eight and from line to line; 16-colour pictures take its low four bits.
inline uint8_t pixel(const LinePicture& p, unsigned x, unsigned y) {
  const uint8_t v = line_test::varied_pixel(x / 8, y);
  return p.colours_256 ? v : uint8_t(v & 0x0F);
}

inline uint8_t attribute_value(unsigned i) { return uint8_t((11 * i + 5) & 0x3F); }

// The picture as the builder makes a capture of it on its chipset.
inline builder::PayloadParts picture_parts(const LinePicture& p) {
  builder::LineCodedMode mode;
  mode.width = p.width;
  mode.height = p.height;
  mode.colours = p.colours_256 ? 256 : 16;
  builder::IndexedImage image;
  image.width = p.width;
  image.height = p.height;
  for (unsigned y = 0; y < p.height; ++y)
    for (unsigned x = 0; x < p.width; ++x) image.pixels.push_back(pixel(p, x, y));
  builder::PictureColours colours;
  for (unsigned i = 0; i < 16; ++i) colours.attribute_palette[i] = attribute_value(i);
  colours.dac_table = builder::ega_colours_dac_table();
  colours.registers = builder::line_coded_registers(mode);
  builder::PayloadParts parts = builder::line_coded_payload(mode, p.captured_id, image, colours);
  if (p.mode_byte_damaged)
    parts.header.mode_byte = uint8_t(p.captured_mode | (parts.header.mode_byte & 0x80));
  else if (parts.header.mode() != p.captured_mode)
    throw std::logic_error("the builder captures this picture in another mode");
  return parts;
}

inline Bytes picture_file(const LinePicture& p) {
  return builder::wrap_payload(builder::assemble_payload(picture_parts(p)));
}

// 256 colours: screen memory from address 0 for `bytes` bytes, the pixel of column x
// of line y at y * width + x and 0 (cleared by the mode set) behind the picture.
inline Bytes expected_linear(const LinePicture& p, size_t bytes) {
  Bytes memory(bytes, 0x00);
  for (unsigned y = 0; y < p.height; ++y)
    for (unsigned x = 0; x < p.width && size_t(y) * p.width + x < bytes; ++x)
      memory[size_t(y) * p.width + x] = pixel(p, x, y);
  return memory;
}

// 16 colours: plane k from its first byte for `bytes` bytes, line y's row at
// y * width / 8, bit 7 the leftmost pixel of a byte, 0 behind the picture.
inline Bytes expected_plane(const LinePicture& p, unsigned k, size_t bytes) {
  const unsigned row = p.width / 8u;
  Bytes plane(bytes, 0x00);
  for (unsigned y = 0; y < p.height; ++y)
    for (unsigned x = 0; x < p.width && size_t(y) * row + x / 8 < bytes; ++x)
      plane[size_t(y) * row + x / 8] |= uint8_t(((pixel(p, x, y) >> k) & 1) << (7 - x % 8));
  return plane;
}

inline std::string describe(const LinePicture& p) {
  char text[64];
  std::snprintf(text, sizeof text, "%ux%ux%u captured on id %u in mode %02Xh", p.width, p.height,
                p.colours_256 ? 256u : 16u, p.captured_id, p.captured_mode);
  return text;
}

inline const std::vector<SvgaCase>& svga_cases() {
  using O = Outcome;
  namespace c = chipset;
  // clang-format off
  static const std::vector<SvgaCase> table = {
      // ET4000: 256 colours through its banks, captured there or translated from
      // another chipset's mode; 16 colours in its own modes, the 1024-wide one with
      // planes of 96K, whose mode maps only the 64K at A000h (graphics controller 06h =
      // 05h): the viewer reaches each plane's second 64K through the bank.
      {"E640",  "svga_et4000", c::et4000, {640, 480, true, c::et4000, 0x2E}, O::shown, 0x2E},
      {"E800",  "svga_et4000", c::et4000, {800, 600, true, c::ati, 0x63}, O::shown, 0x30},
      {"E1024", "svga_et4000", c::et4000, {1024, 768, true, c::et4000, 0x38}, O::shown, 0x38},
      {"E800P", "svga_et4000", c::et4000, {800, 600, false, c::et4000, 0x29}, O::shown, 0x29},
      {"E1024P", "svga_et4000", c::et4000, {1024, 768, false, c::trident, 0x5F}, O::shown, 0x37},
      // Paradise: a Trident capture translated to its mode; no 800x600 256-colour mode.
      {"P640",  "svga_paradise", c::paradise, {640, 480, true, c::trident, 0x5D}, O::shown, 0x5F},
      {"P800P", "svga_paradise", c::paradise, {800, 600, false, c::et4000, 0x29}, O::shown, 0x58},
      {"P800",  "svga_paradise", c::paradise, {800, 600, true, c::et4000, 0x30}, O::unsupported},
      // Its own capture whose mode byte says 13h, not its 5Fh: refused, never drawn through
      // the banks in mode 13h.
      {"P640D", "svga_paradise", c::paradise, {640, 480, true, c::paradise, 0x13, true},
       O::unsupported},
      // No chipset found: mode 13h drawn through the BIOS; a capture on a chipset has
      // no mode here. (DOSBox's S3 BIOS holds " 3" at C000:0040, not an ATI ROM's "31".)
      {"V13",   "vgaonly", c::none, {320, 200, true, c::none, 0x13}, O::shown, 0x13},
      {"V640",  "vgaonly", c::none, {640, 480, true, c::et4000, 0x2E}, O::unsupported},
      {"S13",   "svga_s3", c::none, {320, 200, true, c::none, 0x13}, O::shown, 0x13},
      {"S640",  "svga_s3", c::none, {640, 480, true, c::paradise, 0x5F}, O::unsupported},
      {"S800P", "svga_s3", c::none, {800, 600, false, c::et4000, 0x29}, O::unsupported},
      {"T13",   "svga_et3000", c::none, {320, 200, true, c::none, 0x13}, O::shown, 0x13,
       DOSBOX_ET3000},
      {"T640",  "svga_et3000", c::none, {640, 480, true, c::et3000, 0x2E}, O::unsupported, 0,
       DOSBOX_ET3000},
  };
  // clang-format on
  return table;
}

}  // namespace svga

// Planar pictures: the screen memory of the EGA/VGA graphics modes as plane streams.
//
// A picture is given as indexed pixels (colour numbers, row by row). The builder splits
// them into the bit planes of the mode's screen memory, codes each plane as a plane
// stream and lays the streams behind the picture header; the decoder and
// pixels_from_planes go the other way for extract and the inspector.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "builder/payload.h"

namespace builder {

// Colour numbers, row by row from the top, `width` per row.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  uint8_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// How a mode's screen memory is held in the streams.
enum class PlaneLayout {
  // Four streams, planes 0 to 3; plane k holds bit k of each 4-bit colour number, eight
  // pixels per byte with bit 7 the leftmost.
  four_planes,
  // Mode 0Fh: two streams, planes 0 and 2 (bits 0 and 2 of the colour number); the
  // viewer finds the plane-2 stream at the plane-0 stream's start plus size slot 1.
  planes_0_and_2,
  // Mode 11h: one stream of one bit per pixel, bit 7 the leftmost.
  one_bit,
  // Chain-4 256-colour mode 13h: one stream of one byte per pixel, as the processor sees
  // the screen at A000h. Needs a register block with chain 4 set in byte 32.
  chain4_bytes,
};

struct PlanarMode {
  uint8_t number;  // BIOS video mode
  int width;
  int height;
  PlaneLayout layout;
  int colours;              // distinct colour numbers a pixel can hold
  uint16_t bytes_per_line;  // of one stream's scan line
  bool needs_vga;

  uint16_t plane_byte_count() const { return uint16_t(bytes_per_line * height); }
  // Streams the viewer decodes for this mode: 4, 2 or 1.
  int stream_count() const;
  // Whether a colour number can be shown in this mode (0Fh: 0, 1, 4 and 5 only).
  bool colour_allowed(unsigned colour) const;
};

// The modes the builder makes: 0Dh, 0Eh, 0Fh, 10h, 11h, 12h and 13h. None for others.
const PlanarMode* find_planar_mode(uint8_t number);
std::span<const PlanarMode> planar_modes();

// The decoded contents of the mode's streams, in stream order (planes 0-3; planes 0 and
// 2 for mode 0Fh; the one stream of 11h and 13h), each plane_byte_count() bytes. Throws
// std::invalid_argument when the image is not the mode's size or holds a colour number
// the mode cannot show.
std::vector<std::vector<uint8_t>> planes_from_pixels(const PlanarMode& mode,
                                                     const IndexedImage& image);

// The colour numbers that the decoded planes give on the screen. Planes shorter than
// plane_byte_count() read as zero where they end.
IndexedImage pixels_from_planes(const PlanarMode& mode,
                                std::span<const std::vector<uint8_t>> planes);

// Everything of a picture besides its pixels.
struct PictureColours {
  std::array<uint8_t, 16> attribute_palette{};
  uint8_t overscan = 0;
  std::optional<DacTable> dac_table;       // with a register block, or neither
  std::optional<RegisterBlock> registers;  // VGA registers of the mode
  uint8_t register_setup = 1;              // 9 has the viewer program the block
};

// A whole planar payload: the picture header (mode byte, plane byte count, palette,
// overscan, size slots, register_setup, max_x, max_y, plane count, bytes per line), the
// DAC table and register block when given, and one plane stream per stream of the mode.
// plane_count is the number of planes the streams fill (4, 2 or 1). Throws
// std::invalid_argument for an image the mode cannot hold, for a chain-4 mode without a
// register block with chain 4 set (a VGA would decode four streams), and for a register
// block with chain 4 set in any other mode (it would decode only the first).
PayloadParts planar_payload(const PlanarMode& mode, const IndexedImage& image,
                            const PictureColours& colours);

// How decoding of one plane stream ended.
enum class StreamEnd {
  exact,         // the last item filled the plane exactly
  run_past_end,  // the last run would carry the output past the plane; cut there
  stream_short,  // the stream's bytes ran out before the plane was full
};

struct PlaneDecode {
  StreamEnd end = StreamEnd::exact;
  std::vector<uint8_t> plane;  // always plane_byte_count bytes; zero where not reached
  size_t bytes_read = 0;       // stream bytes consumed; the rest are trailing bytes
  size_t bytes_decoded = 0;    // plane bytes the items wrote, up to plane_byte_count
};

// Decodes one plane stream as the viewer does: flag byte, then up to eight items, until
// the output reaches plane_byte_count (tested after each item, so at least one item is
// read). Never reads outside `stream` and never writes past the plane.
PlaneDecode decode_plane_stream(std::span<const uint8_t> stream, uint16_t plane_byte_count);

}  // namespace builder

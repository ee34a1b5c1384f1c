/*
 * Converts pictures between one colour number a pixel and the planes of the VGA's planar modes,
 * and codes them as picture payloads. A constant table of modes drives everything: its layout
 * settles how many streams there are, which colour bit each holds and which colours may occur. On
 * the way out, planar_payload checks the register block against the layout, splits the pixels into
 * planes, compresses each one and lastly has the header's layout fields settled. On the way back,
 * decode_plane_stream expands one stream at a time, and pixels_from_planes joins the planes into
 * pixels again.
 */
#include "builder/planar.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace builder {

namespace {

constexpr PlanarMode modes[] = {
    {0x0D, 320, 200, PlaneLayout::four_planes, 16, 40, false},
    {0x0E, 640, 200, PlaneLayout::four_planes, 16, 80, false},
    {0x0F, 640, 350, PlaneLayout::planes_0_and_2, 4, 80, false},
    {0x10, 640, 350, PlaneLayout::four_planes, 16, 80, false},
    {0x11, 640, 480, PlaneLayout::one_bit, 2, 80, true},
    {0x12, 640, 480, PlaneLayout::four_planes, 16, 80, true},
    {0x13, 320, 200, PlaneLayout::chain4_bytes, 256, 320, true},
};

// Two upper-case digits from the low eight bits, so 0x0D gives "0Dh"; higher bits are dropped.
std::string hex2(unsigned v) {
  static const char digits[] = "0123456789ABCDEF";
  return std::string{digits[(v >> 4) & 15], digits[v & 15]} + "h";
}

// The colour-number bit that stream k holds.
int stream_bit(const PlanarMode& mode, int k) {
  // In the two-plane layout stream 1 holds bit 2, not bit 1; writing and reading planes both go
  // through here, so they stay in step.
  return mode.layout == PlaneLayout::planes_0_and_2 ? 2 * k : k;
}

}  // namespace

int PlanarMode::stream_count() const {
  switch (layout) {
    case PlaneLayout::four_planes:
      return 4;
    case PlaneLayout::planes_0_and_2:
      return 2;
    case PlaneLayout::one_bit:
    case PlaneLayout::chain4_bytes:
      return 1;
  }
  // Reached only by a layout value that the switch does not name.
  return 0;
}

bool PlanarMode::colour_allowed(unsigned colour) const {
  // The mask 5 admits colours 0, 1, 4 and 5: four colours, but not 0 to 3, so comparing with the
  // colour count would be wrong here.
  if (layout == PlaneLayout::planes_0_and_2) return (colour & ~5u) == 0;
  return colour < unsigned(colours);
}

// The pointer goes into the static table, so it stays valid and must not be freed; a number
// without an entry gives null.
const PlanarMode* find_planar_mode(uint8_t number) {
  for (const PlanarMode& m : modes)
    if (m.number == number) return &m;
  return nullptr;
}

std::span<const PlanarMode> planar_modes() { return modes; }

std::vector<std::vector<uint8_t>> planes_from_pixels(const PlanarMode& mode,
                                                     const IndexedImage& image) {
  if (image.width != mode.width || image.height != mode.height ||
      image.pixels.size() != size_t(image.width) * size_t(image.height))
    throw std::invalid_argument("mode " + hex2(mode.number) + " needs " +
                                std::to_string(mode.width) + "x" + std::to_string(mode.height) +
                                " pixels, not " + std::to_string(image.width) + "x" +
                                std::to_string(image.height));
  // Checked before any splitting, because a bit without a stream would be lost silently: colour 2
  // in mode 0Fh would turn into 0.
  for (size_t i = 0; i < image.pixels.size(); ++i)
    if (!mode.colour_allowed(image.pixels[i]))
      throw std::invalid_argument("colour number " + std::to_string(image.pixels[i]) +
                                  " at pixel " + std::to_string(i) + " cannot be shown in mode " +
                                  hex2(mode.number));

  const size_t bytes = mode.plane_byte_count();
  std::vector<std::vector<uint8_t>> planes(size_t(mode.stream_count()),
                                           std::vector<uint8_t>(bytes, 0));
  if (mode.layout == PlaneLayout::chain4_bytes) {
    planes[0] = image.pixels;
    return planes;
  }
  for (int y = 0; y < mode.height; ++y)
    for (int x = 0; x < mode.width; ++x) {
      // The leftmost pixel is the top bit of its byte. With 80 bytes a line, the pixel at x 10, y
      // 1 lands in byte 81 under mask 20h.
      const size_t at = size_t(y) * mode.bytes_per_line + size_t(x / 8);
      const auto mask = uint8_t(0x80 >> (x % 8));
      const uint8_t colour = image.at(x, y);
      for (int k = 0; k < mode.stream_count(); ++k)
        if (colour >> stream_bit(mode, k) & 1) planes[size_t(k)][at] |= mask;
    }
  return planes;
}

IndexedImage pixels_from_planes(const PlanarMode& mode,
                                std::span<const std::vector<uint8_t>> planes) {
  IndexedImage image;
  image.width = mode.width;
  image.height = mode.height;
  image.pixels.assign(size_t(mode.width) * size_t(mode.height), 0);
  // Bytes missing from a short plane, or from a plane not given at all, read as 0, so damaged
  // pictures still yield a full-sized image.
  const auto byte = [&](size_t k, size_t at) -> uint8_t {
    return k < planes.size() && at < planes[k].size() ? planes[k][at] : 0;
  };
  if (mode.layout == PlaneLayout::chain4_bytes) {
    for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = byte(0, i);
    return image;
  }
  for (int y = 0; y < mode.height; ++y)
    for (int x = 0; x < mode.width; ++x) {
      const size_t at = size_t(y) * mode.bytes_per_line + size_t(x / 8);
      const auto mask = uint8_t(0x80 >> (x % 8));
      uint8_t colour = 0;
      for (int k = 0; k < mode.stream_count(); ++k)
        if (byte(size_t(k), at) & mask) colour = uint8_t(colour | 1 << stream_bit(mode, k));
      image.pixels[size_t(y) * size_t(mode.width) + size_t(x)] = colour;
    }
  return image;
}

PayloadParts planar_payload(const PlanarMode& mode, const IndexedImage& image,
                            const PictureColours& colours) {
  // No register block counts as chain 4 off, so a chain-4 layout without one is refused below.
  const bool chain4 = colours.registers && colours.registers->chain4();
  if (mode.layout == PlaneLayout::chain4_bytes && !chain4)
    throw std::invalid_argument("mode " + hex2(mode.number) +
                                " is held as one chain-4 stream: it needs a register block "
                                "with chain 4 (bit 3 of byte 32) set, or a VGA decodes four "
                                "streams");
  if (mode.layout != PlaneLayout::chain4_bytes && chain4)
    throw std::invalid_argument(
        "a register block with chain 4 set makes the viewer decode "
        "only the first stream, but mode " +
        hex2(mode.number) + " has " + std::to_string(mode.stream_count()));

  PayloadParts parts;
  PictureHeader& h = parts.header;
  h.mode_byte = mode.number;
  h.plane_byte_count = mode.plane_byte_count();
  h.attribute_palette = colours.attribute_palette;
  h.overscan = colours.overscan;
  h.register_setup = colours.register_setup;
  h.max_x = uint16_t(mode.width - 1);
  h.max_y = uint16_t(mode.height - 1);
  h.plane_count = uint8_t(mode.stream_count());
  h.bytes_per_line = mode.bytes_per_line;
  parts.dac_table = colours.dac_table;
  parts.registers = colours.registers;
  for (const auto& plane : planes_from_pixels(mode, image))
    parts.streams.push_back(encode_plane_stream(plane));
  // Has to follow the streams, DAC table and registers, since the stream sizes and bit 7 of the
  // mode byte are derived from them.
  settle_layout_fields(parts);
  return parts;
}

PlaneDecode decode_plane_stream(std::span<const uint8_t> stream, uint16_t plane_byte_count) {
  PlaneDecode d;
  d.plane.assign(plane_byte_count, 0);
  size_t out = 0, in = 0;
  uint8_t flags = 0;
  unsigned item = 8;  // items taken from the current group; 8 means read a flag byte
  const auto next = [&](uint8_t& b) {
    if (in >= stream.size()) return false;
    b = stream[in++];
    return true;
  };
  do {
    if (item == 8) {
      if (!next(flags)) break;
      item = 0;
    }
    uint8_t b = 0;
    if (!next(b)) break;
    size_t count = 1;
    // Bit 0 of the flag byte belongs to the first item. A run count of 0 is accepted: it takes its
    // two bytes and writes nothing.
    if (flags >> item & 1) {
      count = b;
      if (!next(b)) break;
    }
    ++item;
    // Compared with the room left before writing, so the fill cannot leave the plane. With 10
    // bytes left, a run of 20 fills those 10 and ends the decoding as run_past_end.
    if (count > plane_byte_count - out) {
      std::fill(d.plane.begin() + std::ptrdiff_t(out), d.plane.end(), b);
      d.end = StreamEnd::run_past_end;
      d.bytes_read = in;
      d.bytes_decoded = plane_byte_count;
      return d;
    }
    std::fill_n(d.plane.begin() + std::ptrdiff_t(out), count, b);
    out += count;
  } while (out < plane_byte_count);
  // Bytes behind the one that completes the plane stay unread, so this can be less than the
  // stream's length. When the stream gives out early, the rest of the plane keeps its zeros.
  d.bytes_read = in;
  d.bytes_decoded = std::min<size_t>(out, plane_byte_count);
  d.end = out >= plane_byte_count ? StreamEnd::exact : StreamEnd::stream_short;
  return d;
}

}  // namespace builder

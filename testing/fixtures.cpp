/*
 * Makes test data from plain arithmetic and seeded random numbers, keeping no state between calls.
 * Indexed pixels pass through shipped_style_parts, which joins them with a colour set and hands
 * both to the builder, while planar_parts encodes plane bytes of its own. The resulting
 * PayloadParts can then be altered: stream positions are summed from the sizes of what lies ahead,
 * and place_stream_start moves a stream by padding the one before it. settle_layout_fields runs
 * after the streams change, so that the header follows them. The RGB images stand apart from this
 * path.
 */
#include "testing/fixtures.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>

#include "builder/mode_registers.h"
#include "builder/picture_file.h"

namespace fixture {

using namespace builder;

// The total length is worked out before anything is appended, because the header at the front and
// the page count inside the stub both depend on it.
std::vector<uint8_t> reference_layout_file(std::span<const uint8_t> payload) {
  constexpr uint8_t filler = 0xF6;
  const uint64_t length = uint64_t(layout::reference_payload_file_offset) + payload.size();
  const uint16_t pages = page_count_for(length);

  std::vector<uint8_t> file;
  const auto head = exe_header(length);
  file.insert(file.end(), head.begin(), head.end());
  const auto text = banner();
  file.insert(file.end(), text.begin(), text.end());
  const size_t stub_at = file.size();
  file.insert(file.end(), layout::reference_stub_bytes, filler);
  // The page count is stored low byte first, over two of the filler bytes.
  file[stub_at + layout::state_offset] = uint8_t(pages & 0xFF);
  file[stub_at + layout::state_offset + 1] = uint8_t(pages >> 8);
  const auto marker = end_marker();
  file.insert(file.end(), marker.begin(), marker.end());
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

// The header describes 640x480 at 80 bytes a line whatever `plane_bytes` is, so a short plane
// gives a small payload under a full-size header.
PayloadParts planar_parts(uint8_t mode, uint16_t plane_bytes, bool extras) {
  PayloadParts parts;
  PictureHeader& h = parts.header;
  h.mode_byte = mode;
  h.plane_byte_count = plane_bytes;
  for (uint8_t i = 0; i < 16; ++i) h.attribute_palette[i] = i;
  h.register_setup = 1;
  h.max_x = 639;
  h.max_y = 479;
  h.plane_count = 4;
  h.bytes_per_line = 80;
  if (extras) {
    parts.dac_table = builder::ega_colours_dac_table();
    RegisterBlock r;
    r.clocking_mode = 0x01;
    r.memory_mode = 0x06;
    r.misc_output = 0xE3;
    parts.registers = r;
  }
  for (int k = 0; k < 4; ++k) {
    // Plane k: runs of 0 and FFh of length k + 3, with a counting byte between them,
    // so that each stream mixes runs and literals.
    std::vector<uint8_t> plane(plane_bytes);
    for (size_t i = 0; i < plane.size(); ++i) {
      // A cell is one counting byte and k + 3 equal bytes, FFh in odd cells. Plane 0 thus begins
      // 00 00 00 00, 01 FF FF FF, 02 00 00 00; the count wraps after 255.
      const size_t cell = i / size_t(k + 4);
      plane[i] = i % size_t(k + 4) == 0 ? uint8_t(cell) : (cell & 1 ? 0xFF : 0x00);
    }
    parts.streams.push_back(encode_plane_stream(plane));
  }
  // Comes last because it needs the finished streams and the optional blocks in place.
  settle_layout_fields(parts);
  return parts;
}

}  // namespace fixture

namespace fixture {

PictureColours shipped_colours(uint8_t mode, bool start_high_80h) {
  PictureColours c;
  if (mode == format::video_mode::ega_640x350) {
    c.attribute_palette = attribute_palette_10h;
    c.registers = builder::registers_10h();
    // Changes only this picture's copy of the registers; for mode 12h the flag has no effect.
    if (start_high_80h) c.registers->crtc[0x0C] = 0x80;
  } else if (mode == format::video_mode::vga_640x480) {
    c.attribute_palette = attribute_palette_12h;
    c.registers = builder::registers_12h();
  } else {
    throw std::invalid_argument("the shipped pictures are of mode 10h or 12h only");
  }
  c.overscan = 0;
  c.dac_table = builder::ega_colours_dac_table();
  c.register_setup = 1;
  return c;
}

PayloadParts shipped_style_parts(uint8_t mode, const IndexedImage& pixels, bool start_high_80h) {
  // Must come before the mode lookup: it throws for modes other than 10h and 12h, so the result
  // below is dereferenced for those two alone.
  const PictureColours colours = shipped_colours(mode, start_high_80h);
  return planar_payload(*find_planar_mode(mode), pixels, colours);
}

IndexedImage pattern_pixels(int width, int height, int colours, uint32_t seed) {
  IndexedImage img;
  img.width = width;
  img.height = height;
  img.pixels.resize(size_t(width) * size_t(height));
  const unsigned n = unsigned(colours);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Horizontal bands, with blocks of another colour and a diagonal line through them.
      unsigned c = unsigned(y / 7) + seed;
      // Blocks replace the band colour, and the diagonal then adds 1 to either. At (0, 0) with
      // seed 1 and 16 colours: band 1, block 3, diagonal 4. The final remainder keeps the sum
      // below `colours`, which must not be 0.
      if ((x / 40 + y / 30) % 3 == 0) c = unsigned(x / 40) * 5u + seed * 3u;
      if ((x + 2 * y) % 97 == 0) c += 1;
      img.pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t(c % n);
    }
  return img;
}

IndexedImage noise_pixels(int width, int height, int colours, uint32_t seed) {
  IndexedImage img;
  img.width = width;
  img.height = height;
  img.pixels.resize(size_t(width) * size_t(height));
  // The raw output of this generator is the same with every standard library.
  std::mt19937 rng(seed);
  // A plain remainder is used because the standard distributions may differ between libraries.
  for (auto& p : img.pixels) p = uint8_t((rng() >> 16) % unsigned(colours));
  return img;
}

IndexedImage pixels_for_mode(const PlanarMode& mode, bool noisy, uint32_t seed) {
  IndexedImage img = noisy ? noise_pixels(mode.width, mode.height, mode.colours, seed)
                           : pattern_pixels(mode.width, mode.height, mode.colours, seed);
  // Bit 1 moves up to bit 2 and bit 0 stays: 3 becomes 1 | 4 = 5. Higher bits are dropped.
  if (mode.layout == PlaneLayout::planes_0_and_2)
    for (auto& p : img.pixels) p = uint8_t((p & 1) | (p & 2) << 1);  // 0-3 onto 0, 1, 4, 5
  return img;
}

RgbImage photo_like_image(int width, int height, uint32_t seed) {
  RgbImage img(width, height);
  std::mt19937 rng(seed);
  // 24 random bits scaled to 0 up to, but not including, 1.
  const auto unit = [&rng] { return double(rng() >> 8) / double(1u << 24); };
  struct Disc {
    double x, y, r, cr, cg, cb;
  };
  // Braced initialisers are evaluated left to right, so the draws reach the fields in a fixed
  // order.
  std::vector<Disc> discs;
  for (int i = 0; i < 7; ++i)
    discs.push_back({unit() * width, unit() * height, (0.08 + 0.2 * unit()) * height, 255 * unit(),
                     255 * unit(), 255 * unit()});
  const double rx0 = 0.55 * width, rx1 = 0.85 * width, ry0 = 0.1 * height, ry1 = 0.35 * height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double u = double(x) / width, v = double(y) / height;
      // A sky-like vertical gradient blended with a horizontal sweep of hues.
      double r = 40 + 180 * u * (1 - v) + 30 * std::sin(6.0 * v);
      double g = 60 + 120 * v + 50 * std::sin(3.0 * u + 1.0);
      double b = 200 - 150 * v + 40 * std::cos(4.0 * u);
      for (const Disc& d : discs) {
        const double dist = std::hypot(x - d.x, y - d.y) / d.r;
        if (dist < 1.0) {
          // Opacity falls from 0.85 at the centre to 0 at the rim; halfway out it is 0.85 * 0.75 =
          // 0.6375. Later discs blend over earlier ones.
          const double a = 0.85 * (1 - dist * dist);  // soft edge
          r = r * (1 - a) + d.cr * a;
          g = g * (1 - a) + d.cg * a;
          b = b * (1 - a) + d.cb * a;
        }
      }
      // Overwrites gradient and discs instead of blending, which keeps the edges sharp.
      if (x >= rx0 && x < rx1 && y >= ry0 && y < ry1) {
        r = 230, g = 200 + 20 * std::sin(x * 0.3), b = 40;
      }
      // One draw serves all three channels, so the grain changes brightness by up to 12 either
      // way.
      const double n = (unit() - 0.5) * 24;  // grain
      uint8_t* p = img.at(x, y);
      // Clamped first, since converting an out-of-range double to an integer is undefined.
      p[0] = uint8_t(std::clamp(r + n, 0.0, 255.0));
      p[1] = uint8_t(std::clamp(g + n, 0.0, 255.0));
      p[2] = uint8_t(std::clamp(b + n, 0.0, 255.0));
    }
  return img;
}

void add_trailing_bytes(PayloadParts& parts, size_t k, std::span<const uint8_t> bytes) {
  if (k >= parts.streams.size())
    throw std::invalid_argument("no stream " + std::to_string(k) + " to add bytes to");
  auto& s = parts.streams[k];
  const size_t at = s.size();
  s.resize(at + bytes.size());
  std::copy(bytes.begin(), bytes.end(), s.begin() + std::ptrdiff_t(at));
  settle_layout_fields(parts);
}

void add_trailing_bytes(PayloadParts& parts, size_t k, size_t count, uint8_t value) {
  const std::vector<uint8_t> bytes(count, value);
  add_trailing_bytes(parts, k, bytes);
}

uint64_t stream_area_position(const PayloadParts& parts) {
  return format::header_bytes + (parts.dac_table ? format::dac_table_bytes : 0) +
         (parts.registers ? format::register_block_bytes : 0);
}

// A `k` at or past the stream count gives the end of the last stream.
uint64_t stream_position(const PayloadParts& parts, size_t k) {
  uint64_t at = stream_area_position(parts);
  for (size_t i = 0; i < k && i < parts.streams.size(); ++i) at += parts.streams[i].size();
  return at;
}

// Streams behind k shift by the same amount, so place several in ascending order. If stream 1
// begins at 136 and should begin at 200, stream 0 gains 64 zero bytes.
void place_stream_start(PayloadParts& parts, size_t k, uint64_t payload_position) {
  if (k == 0 || k >= parts.streams.size())
    throw std::invalid_argument("stream " + std::to_string(k) +
                                " cannot be moved: only streams behind the first can");
  const uint64_t now = stream_position(parts, k);
  if (now > payload_position)
    throw std::invalid_argument("stream " + std::to_string(k) + " already begins at " +
                                std::to_string(now) + ", beyond " +
                                std::to_string(payload_position));
  add_trailing_bytes(parts, k - 1, size_t(payload_position - now));
}

uint64_t payload_position_of_image_offset(uint64_t image_offset, uint64_t payload_image_offset) {
  // Without this check the unsigned subtraction would wrap to a huge position.
  if (image_offset < payload_image_offset)
    throw std::invalid_argument("image offset " + std::to_string(image_offset) +
                                " lies before the payload");
  return image_offset - payload_image_offset;
}

// A flag byte covers up to eight items, lowest bit first: clear is one literal byte, set is a
// count and a value. In 04 11 22 05 FF, bits 0 and 1 skip two literals and bit 2 gives offset 3.
// Bytes appended behind the last item are scanned as items too.
std::optional<size_t> first_run_offset(std::span<const uint8_t> stream) {
  size_t i = 0;
  while (i < stream.size()) {
    const uint8_t flags = stream[i++];
    for (int item = 0; item < 8 && i < stream.size(); ++item) {
      if (flags >> item & 1) {
        // A count with no value byte behind it is not reported as a run.
        if (i + 1 < stream.size()) return i;
        return std::nullopt;
      }
      ++i;
    }
  }
  return std::nullopt;
}

}  // namespace fixture

namespace fixture {

RgbImage quarters_image(int width, int height) {
  RgbImage img(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Row half times 2 plus column half gives index 0 to 3; with an odd size the middle row or
      // column joins the bottom or right quarter.
      const Rgb8 c = quarter_colours[(y >= height / 2) * 2 + (x >= width / 2)];
      img.at(x, y)[0] = c.r;
      img.at(x, y)[1] = c.g;
      img.at(x, y)[2] = c.b;
    }
  return img;
}

}  // namespace fixture

// Test patterns: small files, payloads, pixels and images made from scratch for the
// tests, the fuzz targets' seeds, the benchmarks and the sample image. Nothing here
// copies or imitates the contents of any existing file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "builder/image.h"
#include "builder/payload.h"
#include "builder/planar.h"
#include "payload/layout.h"

namespace fixture {

using builder::DacTable;
using builder::IndexedImage;
using builder::PayloadParts;
using builder::PictureColours;
using builder::PlanarMode;
using builder::RegisterBlock;
using builder::Rgb8;
using builder::RgbImage;

// A file in the reference layout: the builder's MZ header and banner, then a stand-in
// for the reference stub (layout::reference_stub_bytes of filler, the page count at its
// offset 3), the end marker, and the payload at layout::reference_payload_file_offset.
std::vector<uint8_t> reference_layout_file(std::span<const uint8_t> payload);

// A planar 16-colour picture of `plane_bytes` bytes per plane, each plane a different
// simple pattern coded as a plane stream, with the stream sizes filled in. With
// `extras` a DAC table and a register block (chain 4 clear) are there and bit 7 is set.
PayloadParts planar_parts(uint8_t mode, uint16_t plane_bytes, bool extras);

// --- Pictures like the shipped ones, from indexed pixels ---------------------------

// Attribute palettes of the shipped pictures.
constexpr std::array<uint8_t, 16> attribute_palette_10h = {
    0x00, 0x10, 0x08, 0x23, 0x26, 0x07, 0x01, 0x1F, 0x30, 0x36, 0x38, 0x22, 0x24, 0x06, 0x3F, 0x3F};
constexpr std::array<uint8_t, 16> attribute_palette_12h = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// The colours and registers of a shipped picture of mode 10h or 12h: its attribute
// palette, overscan 0, the 64 EGA colours in the DAC table, the mode's register block
// (builder/mode_registers.h), register_setup 1. `start_high_80h` gives the variant with
// 80h in register block byte 12 (CRT controller 0Ch, display start address high byte)
// that three of the mode 10h pictures hold.
PictureColours shipped_colours(uint8_t mode, bool start_high_80h = false);

// A payload like the shipped pictures from 640-pixel-wide 16-colour pixels: mode 10h
// (350 lines) or 12h (480 lines), mode byte 90h or 92h, four streams, max_x 639, max_y,
// plane_count 4, bytes_per_line 80, header byte 28 = 1. Throws std::invalid_argument for
// another mode or an image of the wrong size.
PayloadParts shipped_style_parts(uint8_t mode, const IndexedImage& pixels,
                                 bool start_high_80h = false);

// --- Indexed pixels ------------------------------------------------------------------

// Bands and blocks of colour numbers below `colours`: long runs, codes well. Numbers
// that a mode cannot show are never made when `colours` is what the mode holds (for mode
// 0Fh use pixels_for_mode).
IndexedImage pattern_pixels(int width, int height, int colours, uint32_t seed = 1);

// Independent pseudo-random colour numbers below `colours`: hardly any runs, so the
// streams are larger than the planes (a 16-colour 640x480 picture passes 64K).
IndexedImage noise_pixels(int width, int height, int colours, uint32_t seed = 1);

// A pattern (or, with `noisy`, noise) in the mode's size holding only colour numbers
// the mode can show.
IndexedImage pixels_for_mode(const PlanarMode& mode, bool noisy = false, uint32_t seed = 1);

// A photo-like RGB image: smooth gradients across the hues, soft discs and a sharp-edged
// rectangle, and a little noise, the same on every machine. For the quantiser's tests
// and measurements.
RgbImage photo_like_image(int width, int height, uint32_t seed = 1);

// --- Image files -------------------------------------------------------------------

// Four flat quarters of different colours (top left, top right, bottom left, bottom
// right), so that a turn or a mirror image shows, and that a lossy format keeps them
// well inside each quarter; none so vivid that printing inks (CMYK) cannot make it.
inline constexpr Rgb8 quarter_colours[4] = {
    {200, 80, 60}, {70, 150, 80}, {70, 100, 170}, {230, 210, 100}};
RgbImage quarters_image(int width, int height);

struct ImageFileOptions {
  std::vector<uint8_t> alpha;  // one opacity a pixel (255 opaque); none: no alpha band
  // The EXIF orientation stored with a JPEG (1 to 8); the pixels are stored turned the
  // other way, so that a reader that applies the tag gets the image given back upright.
  int orientation = 1;
  bool cmyk = false;         // stored as CMYK with the library's CMYK profile embedded
  bool sixteen_bit = false;  // 16 bits a sample (PNG, TIFF)

  static ImageFileOptions with_alpha(std::vector<uint8_t> alpha) {
    ImageFileOptions o;
    o.alpha = std::move(alpha);
    return o;
  }
  static ImageFileOptions turned(int orientation) {
    ImageFileOptions o;
    o.orientation = orientation;
    return o;
  }
  static ImageFileOptions in_cmyk() {
    ImageFileOptions o;
    o.cmyk = true;
    return o;
  }
  static ImageFileOptions of_16_bits() {
    ImageFileOptions o;
    o.sixteen_bit = true;
    return o;
  }
};

// `image` coded by the image library in the file format its file name suffix gives
// (".jpg", ".png", ".gif", ".bmp", ".webp", ".tif"): a JPEG at quality 95, a WebP
// losslessly. In the library image_fixtures, which links the image library.
std::vector<uint8_t> image_file(const RgbImage& image, std::string_view suffix,
                                const ImageFileOptions& options = {});

// --- Placing streams -------------------------------------------------------------------

// Appends bytes behind the last item of stream k, which decoding never reads, and
// settles the size slots again. The shipped files hold one 00h behind two streams.
void add_trailing_bytes(PayloadParts& parts, size_t k, std::span<const uint8_t> bytes);
void add_trailing_bytes(PayloadParts& parts, size_t k, size_t count, uint8_t value = 0x00);

// Payload position (offset from the picture header's first byte) of the first stream
// byte: 36, or 837 with a DAC table and register block.
uint64_t stream_area_position(const PayloadParts& parts);
// Payload position at which stream k begins.
uint64_t stream_position(const PayloadParts& parts, size_t k);

// Moves stream k (k >= 1) to begin at `payload_position` by padding stream k - 1 with
// trailing zero bytes. Throws std::invalid_argument when the stream already begins
// beyond it, or the padding would overflow a size slot.
void place_stream_start(PayloadParts& parts, size_t k, uint64_t payload_position);

// The payload position of a load-image offset, for payloads that begin at
// `payload_image_offset` of the load image (this stub's place by default; the reference
// layout's is layout::reference_payload_file_offset - layout::exe_header_bytes). The
// 64K boundaries that a 16-bit reader crosses are image offsets 10000h, 20000h, ...
uint64_t payload_position_of_image_offset(
    uint64_t image_offset, uint64_t payload_image_offset = layout::payload_image_offset);

// Offset within a plane stream of the count byte of its first run, or none when it has
// no run. A stream placed so that this byte is the last before a 64K boundary crosses
// the boundary between a run's count and its value.
std::optional<size_t> first_run_offset(std::span<const uint8_t> stream);

}  // namespace fixture

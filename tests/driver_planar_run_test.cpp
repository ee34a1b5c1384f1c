// Whole runs of planar pictures on the emulated PC: the picture in video memory with
// its palettes loaded, the display dark from the first blanking to the final enabling,
// and damaged payloads cut and stopped inside their bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder/planar.h"
#include "driver/driver.h"
#include "driver/program_end.h"
#include "emupc/vga/colour_tables.h"
#include "emupc/vga/core.h"
#include "emupc/vga/render.h"
#include "payload/picture_header.h"
#include "testing/fixtures.h"
#include "tests/support/planar.h"
#include "tests/support/viewer_run.h"

namespace {

using Bytes = std::vector<uint8_t>;
using emupc::AdapterKind;
using emupc::TraceEvent;

// The planes of the mode as video memory holds them, in the builder's stream order.
std::vector<Bytes> planes_in_video_memory(const emupc::VgaCore& vga,
                                          const builder::PlanarMode& mode) {
  const uint16_t n = mode.plane_byte_count();
  auto plane = [&](unsigned p) {
    Bytes b(n);
    for (uint32_t i = 0; i < n; ++i) b[i] = vga.memory().peek(p, i);
    return b;
  };
  switch (mode.layout) {
    case builder::PlaneLayout::four_planes:
      return {plane(0), plane(1), plane(2), plane(3)};
    case builder::PlaneLayout::planes_0_and_2:
      return {plane(0), plane(2)};
    case builder::PlaneLayout::one_bit:
      return {plane(0)};
    case builder::PlaneLayout::chain4_bytes: {
      Bytes b(n);
      for (uint32_t a = 0; a < n; ++a) b[a] = vga.memory().peek(a & 3, a & ~3u);
      return {b};
    }
  }
  return {};
}

// Everything of every plane past plane_byte_count is still zero, as the mode set left
// it: nothing was written beyond the plane.
bool planes_clear_beyond(const emupc::VgaCore& vga, uint32_t from) {
  for (unsigned p = 0; p < 4; ++p)
    for (uint32_t i = from; i < 0x10000; ++i)
      if (vga.memory().peek(p, i) != 0) return false;
  return true;
}

// From the first blanking of the display to its last enabling, the attribute controller
// never gets an index with the palette address source set, and after the BIOS mode set
// (which turns the display on itself) the display is blanked again before any other
// register is touched, the VGA's screen-off excepted.
void expect_dark_until_shown(const emupc::Trace& trace) {
  const std::vector<TraceEvent>& ev = trace.events();
  bool at_index = false, blanked = false;
  size_t enables = 0;
  bool after_mode_set = false;
  for (size_t i = 0; i < ev.size(); ++i) {
    const TraceEvent& e = ev[i];
    if (e.kind == TraceEvent::Kind::interrupt && e.vector == 0x10 && e.in.ah == 0x00) {
      after_mode_set = true;
      continue;
    }
    if (e.kind == TraceEvent::Kind::port_in8 && (e.port == 0x3DA || e.port == 0x3BA)) {
      at_index = true;
      continue;
    }
    const bool out =
        e.kind == TraceEvent::Kind::port_out8 || e.kind == TraceEvent::Kind::port_out16;
    if (!out) continue;
    if (e.port == 0x3C0 && e.kind == TraceEvent::Kind::port_out8) {
      if (at_index) {
        if (e.value & 0x20) {
          ++enables;
          EXPECT_TRUE(blanked) << "enabled before it was blanked, event " << i;
        } else {
          blanked = true;
          after_mode_set = false;
        }
      }
      at_index = !at_index;
      continue;
    }
    if (after_mode_set) {
      const bool screen_off =
          e.port == 0x3C4 &&
          (e.kind == TraceEvent::Kind::port_out8 ? e.value == 0x01 : (e.value & 0xFF) == 0x01);
      EXPECT_TRUE(screen_off) << "register traffic on a visible screen: " << emupc::describe(e);
    }
  }
  EXPECT_EQ(enables, 1u) << "the display is enabled once, when the picture is complete";
}

struct ModeCase {
  const char* name;
  uint8_t mode;
  AdapterKind adapter;
  bool noisy;   // pixels without runs: streams larger than their planes
  bool extras;  // the shipped DAC table and register block (10h, 12h) or a chain-4 block
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

const ModeCase mode_cases[] = {
    {"Mode0D", 0x0D, AdapterKind::vga, false, false},
    {"Mode0E", 0x0E, AdapterKind::vga, false, false},
    {"Mode10", 0x10, AdapterKind::vga, false, true},
    {"Mode11", 0x11, AdapterKind::vga, false, false},
    {"Mode12", 0x12, AdapterKind::vga, false, true},
    {"Mode12Past64K", 0x12, AdapterKind::vga, true, true},
    {"Mode13", 0x13, AdapterKind::vga, false, true},
    {"Mode0FOnMonochromeEga", 0x0F, AdapterKind::ega_mono, false, false},
    {"Mode10OnEga", 0x10, AdapterKind::ega_colour, false, true},
    {"Mode0DOnEga", 0x0D, AdapterKind::ega_colour, true, false},
};

builder::PayloadParts parts_for(const ModeCase& c, const builder::IndexedImage& image) {
  const builder::PlanarMode& mode = *builder::find_planar_mode(c.mode);
  builder::PictureColours colours;
  for (uint8_t i = 0; i < 16; ++i) colours.attribute_palette[i] = uint8_t(i * 4 + 3) & 0x3F;
  colours.overscan = 0x05;
  if (c.extras && (c.mode == 0x10 || c.mode == 0x12)) colours = fixture::shipped_colours(c.mode);
  if (c.mode == 0x13) {
    builder::DacTable dac{};
    for (size_t i = 0; i < dac.size(); ++i) dac[i] = uint8_t((i * 11) & 0x3F);
    colours.dac_table = dac;
    builder::RegisterBlock block;
    block.graphics_mode = 0x40;
    block.memory_mode = 0x0E;
    colours.registers = block;
  }
  return builder::planar_payload(mode, image, colours);
}

// The light the monitor shows for a pixel of the picture: its colour number through
// the picture's attribute palette and, on a VGA, through the DAC (the picture's table,
// or the operator's colours that the mode set left in place when it has none); on an
// EGA through the signal of the mode's monitor.
emupc::Rgb8 expected_light(const ModeCase& c, const builder::PayloadParts& parts,
                           const emupc::VgaCore& vga, uint8_t pixel) {
  auto dac = [&](uint8_t index) {
    if (parts.dac_table)
      return emupc::Rgb8{emupc::dac6_to_8((*parts.dac_table)[3 * index]),
                         emupc::dac6_to_8((*parts.dac_table)[3 * index + 1]),
                         emupc::dac6_to_8((*parts.dac_table)[3 * index + 2])};
    const emupc::DacColour k = vga.dac().colour(index);
    return emupc::Rgb8{emupc::dac6_to_8(k.r), emupc::dac6_to_8(k.g), emupc::dac6_to_8(k.b)};
  };
  if (c.mode == 0x13) return dac(pixel);
  // Mode 11h keeps one bit per pixel, written into every plane that the mode set
  // enabled: a set pixel is the colour value of all planes the display reads.
  const uint8_t number = c.mode == 0x11 ? (pixel ? vga.attribute().plane_enable() : 0) : pixel;
  const uint8_t value = parts.header.attribute_palette[number & 0x0F] & 0x3F;
  switch (c.adapter) {
    case AdapterKind::ega_colour:
      return c.mode == 0x10 ? emupc::ega64_colour(value) : emupc::ega200_colour(value);
    case AdapterKind::ega_mono:
      if (!(value & 0x08)) return emupc::Rgb8{};
      return (value & 0x10) ? emupc::Rgb8{0xFF, 0xFF, 0xFF} : emupc::Rgb8{0xAA, 0xAA, 0xAA};
    default:
      return dac(value);
  }
}

class ScreenRun : public testing::TestWithParam<ModeCase> {};

TEST_P(ScreenRun, ShowsThePictureInItsModeWithItsColours) {
  const ModeCase& c = GetParam();
  const builder::PlanarMode& mode = *builder::find_planar_mode(c.mode);
  const builder::IndexedImage image = fixture::pixels_for_mode(mode, c.noisy, c.mode);
  const builder::PayloadParts parts = parts_for(c, image);
  const Bytes exe = planar_test::picture(parts);
  if (c.noisy && c.mode == 0x12) {
    ASSERT_GT(exe.size(), 0x10000u);
  }

  host::ViewerRunOptions options;
  // A quiet answer of a resident capture program leaves the picture on the screen.
  options.machine.resident.mode = emupc::ResidentMode::quiet;
  options.machine.adapter = c.adapter;
  options.guard_beyond_image = true;
  const host::ViewerRun run = host::run_viewer(exe, options);
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation << run.stderr_bytes;
  EXPECT_EQ(run.stderr_bytes, "");
  const emupc::VgaCore& vga = *run.machine->vga();

  // What the monitor shows: every pixel of the picture in its colour.
  const emupc::RgbImage shown = emupc::render_screen(vga);
  ASSERT_EQ(shown.width, unsigned(image.width));
  ASSERT_EQ(shown.height, unsigned(image.height));
  size_t wrong = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (!(shown.at(unsigned(x), unsigned(y)) == expected_light(c, parts, vga, image.at(x, y))) &&
          wrong++ < 3)
        ADD_FAILURE() << "pixel " << x << "," << y << " colour number " << int(image.at(x, y));
  EXPECT_EQ(wrong, 0u);

  // The same from video memory and the registers the picture loaded.
  const std::vector<Bytes> planes = planes_in_video_memory(vga, mode);
  EXPECT_EQ(builder::pixels_from_planes(mode, planes).pixels, image.pixels);
  EXPECT_TRUE(planes_clear_beyond(vga, mode.plane_byte_count()));
  for (uint8_t i = 0; i < 16; ++i)
    EXPECT_EQ(vga.attribute().peek(i), parts.header.attribute_palette[i] & 0x3F) << int(i);
  EXPECT_EQ(vga.attribute().overscan(), parts.header.overscan);
  if (parts.dac_table && vga.is_vga())
    for (unsigned k = 0; k < 256; ++k) {
      const emupc::DacColour want{(*parts.dac_table)[3 * k], (*parts.dac_table)[3 * k + 1],
                                  (*parts.dac_table)[3 * k + 2]};
      EXPECT_EQ(vga.dac().colour(k), want) << k;
    }
  EXPECT_TRUE(vga.attribute().palette_address_source());
  EXPECT_FALSE(vga.sequencer().screen_off());
  EXPECT_EQ(vga.sequencer().map_mask(), 0x0F);
  expect_dark_until_shown(run.trace);

  // One map mask per decoded plane on the screen; none for single-plane layouts.
  std::vector<uint16_t> masks;
  for (const TraceEvent& e : run.trace.events())
    if (e.kind == TraceEvent::Kind::port_out16 && e.port == 0x3C4 && (e.value & 0xFF) == 0x02)
      masks.push_back(e.value);
  std::vector<uint16_t> want = {0x0F02};  // clear_video_memory
  if (mode.layout == builder::PlaneLayout::four_planes)
    want.insert(want.end(), {0x0102, 0x0202, 0x0402, 0x0802});
  if (mode.layout == builder::PlaneLayout::planes_0_and_2)
    want.insert(want.end(), {0x0102, 0x0402});
  want.push_back(0x0F02);  // show_picture
  EXPECT_EQ(masks, want);

  // Header byte 28 is 1, as in every shipped picture: no captured register is written.
  // A planar picture needs no memory beyond its load image: no DOS memory call.
  for (const TraceEvent& e : run.trace.events()) {
    EXPECT_FALSE(e.kind == TraceEvent::Kind::port_out16 && (e.port == 0x3D4 || e.port == 0x3B4))
        << emupc::describe(e);
    EXPECT_FALSE(testing_support::is_memory_call(e)) << emupc::describe(e);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ScreenRun, testing::ValuesIn(mode_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

// Header byte 28 = 9 has the captured registers programmed after the mode set, with the
// display still dark; the picture shows as before.
TEST(ScreenRun, RegisterBlockProgrammedWhenHeaderByte28Is9) {
  const builder::PlanarMode& mode = *builder::find_planar_mode(0x12);
  const builder::IndexedImage image = fixture::pixels_for_mode(mode, false, 9);
  builder::PayloadParts parts = fixture::shipped_style_parts(0x12, image);
  parts.header.register_setup = 9;
  host::ViewerRunOptions options;
  // A quiet answer of a resident capture program leaves the picture on the screen.
  options.machine.resident.mode = emupc::ResidentMode::quiet;
  options.guard_beyond_image = true;
  const host::ViewerRun run = host::run_viewer(planar_test::picture(parts), options);
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
  const emupc::VgaCore& vga = *run.machine->vga();
  EXPECT_EQ(builder::pixels_from_planes(mode, planes_in_video_memory(vga, mode)).pixels,
            image.pixels);
  const auto block = builder::encode_registers(*parts.registers);
  EXPECT_EQ(vga.crtc().peek(0x11), block[17] & 0xCF);
  EXPECT_EQ(vga.misc_output(), block[27]);
  expect_dark_until_shown(run.trace);
  size_t crtc_writes = 0;
  for (const TraceEvent& e : run.trace.events())
    crtc_writes += e.kind == TraceEvent::Kind::port_out16 && e.port == 0x3D4;
  EXPECT_EQ(crtc_writes, 26u);
}

// A file cut short in its third stream: the planes before it are whole, the third keeps
// what the stream's bytes in the image decode to, the fourth lies beyond the image and
// stays empty. Nothing is read past the declared image and no plane is written past
// its byte count.
TEST(DamagedScreenRun, TruncatedPayloadStopsAtTheImageEnd) {
  const builder::PlanarMode& mode = *builder::find_planar_mode(0x10);
  const builder::IndexedImage image = fixture::pixels_for_mode(mode, true, 11);
  const builder::PayloadParts parts = fixture::shipped_style_parts(0x10, image);
  const Bytes payload = builder::assemble_payload(parts);
  const size_t start2 = size_t(fixture::stream_position(parts, 2));
  // About half the stream, so much that the file ends one byte short of a page: the
  // declared image then ends with the file.
  const size_t whole = layout::payload_file_offset + start2 + parts.streams[2].size() / 2;
  const size_t kept = parts.streams[2].size() / 2 + (511 + 512 - whole % 512) % 512;
  const Bytes exe = builder::wrap_payload(std::span<const uint8_t>(payload.data(), start2 + kept));
  ASSERT_EQ(exe.size() % 512, 511u);

  host::ViewerRunOptions options;
  // A quiet answer of a resident capture program leaves the picture on the screen.
  options.machine.resident.mode = emupc::ResidentMode::quiet;
  options.guard_beyond_image = true;
  const host::ViewerRun run = host::run_viewer(exe, options);
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
  const std::vector<Bytes> want = builder::planes_from_pixels(mode, image);
  const std::vector<Bytes> got = planes_in_video_memory(*run.machine->vga(), mode);
  EXPECT_EQ(got[0], want[0]);
  EXPECT_EQ(got[1], want[1]);
  const builder::PlaneDecode part = builder::decode_plane_stream(
      std::span<const uint8_t>(parts.streams[2]).first(kept), mode.plane_byte_count());
  ASSERT_EQ(part.end, builder::StreamEnd::stream_short);
  EXPECT_EQ(got[2], part.plane);
  EXPECT_EQ(got[3], Bytes(mode.plane_byte_count(), 0));
  EXPECT_TRUE(planes_clear_beyond(*run.machine->vga(), mode.plane_byte_count()));
}

// A last run that would carry the plane past its byte count is cut at the plane's end.
TEST(DamagedScreenRun, RunPastThePlaneIsCutAtItsEnd) {
  // Groups of eight runs of 250 bytes; the very last run holds 255 where 250 are left.
  const uint16_t plane_bytes = 28000;
  Bytes stream;
  for (int g = 0; g < 14; ++g) {
    stream.push_back(0xFF);
    for (int i = 0; i < 8; ++i) {
      const bool last = g == 13 && i == 7;
      stream.push_back(last ? 255 : 250);
      stream.push_back(last ? 0xEE : uint8_t(g * 8 + i + 1));
    }
  }
  const builder::PayloadParts parts =
      planar_test::stream_parts(0x10, plane_bytes, {stream, stream, stream, stream});
  host::ViewerRunOptions options;
  // A quiet answer of a resident capture program leaves the picture on the screen.
  options.machine.resident.mode = emupc::ResidentMode::quiet;
  options.guard_beyond_image = true;
  const host::ViewerRun run = host::run_viewer(planar_test::picture(parts), options);
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
  const emupc::VgaCore& vga = *run.machine->vga();
  for (unsigned p = 0; p < 4; ++p) {
    EXPECT_EQ(vga.memory().peek(p, 0), 0x01) << p;
    EXPECT_EQ(vga.memory().peek(p, plane_bytes - 251), 0x6F) << p;
    EXPECT_EQ(vga.memory().peek(p, plane_bytes - 250), 0xEE) << p;
    EXPECT_EQ(vga.memory().peek(p, plane_bytes - 1), 0xEE) << p;
  }
  EXPECT_TRUE(planes_clear_beyond(vga, plane_bytes));
}

}  // namespace

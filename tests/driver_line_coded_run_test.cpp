// Whole runs of line-coded pictures on the emulated PC without a super-VGA chipset: the
// driver's order for them, the pictures a plain VGA can show, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/picture_file.h"
#include "builder/screen_view.h"
#include "emupc/vga/core.h"
#include "emupc/vga/render.h"
#include "payload/layout.h"
#include "tests/support/line_coded.h"
#include "tests/support/planar.h"
#include "tests/support/viewer_run.h"
#include "viewer_host/run_viewer.h"

namespace {

using emupc::AdapterKind;
using emupc::TraceEvent;
using line_test::Bytes;

host::ViewerRunOptions quiet_on(AdapterKind adapter) {
  host::ViewerRunOptions o;
  // A quiet answer of a resident capture program leaves the picture on the screen.
  o.machine.resident.mode = emupc::ResidentMode::quiet;
  o.machine.adapter = adapter;
  o.guard_beyond_image = true;
  return o;
}

// 320x200 in 256 colours, captured without a super-VGA chipset in mode 13h.
builder::PayloadParts mode13_picture(uint16_t height = 200) {
  std::vector<Bytes> streams;
  for (unsigned y = 0; y < height; ++y) {
    Bytes line(320);
    for (unsigned x = 0; x < 320; ++x) line[x] = line_test::varied_pixel(x, y);
    streams.push_back(line_test::one_run_per_pixel(line));
  }
  return line_test::line_parts(0x13, 320, height, format::chipset::none, true, streams);
}

TEST(LineCodedRun, Mode13hWithoutChipsetIsDrawnPixelByPixelThroughTheBios) {
  const builder::PayloadParts parts = mode13_picture();
  const Bytes exe = planar_test::picture(parts);
  ASSERT_GT(exe.size(), 0x10000u) << "the streams cross 64K of the load image";
  const host::ViewerRun run = host::run_viewer(exe, quiet_on(AdapterKind::vga));
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation << run.stderr_bytes;

  // Exactly 320 pixel writes a line, columns 0 to 319 in order, lines from the top.
  const std::vector<TraceEvent> pixels = run.trace.interrupts(0x10, 0x0C);
  ASSERT_EQ(pixels.size(), 320u * 200u);
  for (size_t i = 0; i < pixels.size(); i += 997) {
    EXPECT_EQ(pixels[i].in.cx, i % 320) << i;
    EXPECT_EQ(pixels[i].in.dx, i / 320) << i;
    EXPECT_EQ(pixels[i].in.bh, 0) << i;
    EXPECT_EQ(pixels[i].in.al, line_test::varied_pixel(unsigned(i % 320), unsigned(i / 320)));
  }

  // What the monitor shows: every pixel in its colour of the picture's DAC table.
  const emupc::RgbImage shown = emupc::render_screen(*run.machine->vga());
  ASSERT_EQ(shown.width, 320u);
  ASSERT_EQ(shown.height, 200u);
  size_t wrong = 0;
  for (unsigned y = 0; y < 200; ++y)
    for (unsigned x = 0; x < 320; ++x)
      if (!(shown.at(x, y) == builder::dac_colour(*parts.dac_table, line_test::varied_pixel(x, y))))
        ++wrong;
  EXPECT_EQ(wrong, 0u);
}

// A file that ends inside line 100: lines 0-99 are drawn, nothing is read past the
// image, and the run ends normally. The file is cut where the image its page count
// declares ends too (511 bytes into its last page), so that the viewer's bound is the
// file's end.
TEST(LineCodedRun, DrawingStopsAtTheFirstLineTheFileDoesNotHoldWhole) {
  const Bytes whole = builder::assemble_payload(mode13_picture());
  const size_t line_100 = whole.size() - 100u * 640u;
  size_t cut = line_100 + 1;
  while ((layout::payload_file_offset + cut) % 512 != 511) ++cut;
  ASSERT_LT(cut, line_100 + 640);
  const Bytes exe = builder::wrap_payload(Bytes(whole.begin(), whole.begin() + long(cut)));
  const host::ViewerRun run = host::run_viewer(exe, quiet_on(AdapterKind::vga));
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation << run.stderr_bytes;
  EXPECT_EQ(run.trace.interrupts(0x10, 0x0C).size(), 320u * 100u);
}

// A 16-colour picture captured without a chipset keeps its mode: 640x480 in mode 12h,
// four plane rows of 80 bytes a line, each through its map mask.
TEST(LineCodedRun, SixteenColourLinesGoPlaneByPlaneThroughTheMapMask) {
  constexpr unsigned width = 640, height = 480, row = width / 8;
  std::vector<Bytes> planes(4, Bytes(row * height));
  std::vector<Bytes> streams;
  for (unsigned y = 0; y < height; ++y) {
    Bytes line;
    for (unsigned k = 0; k < 4; ++k)
      for (unsigned i = 0; i < row; ++i) {
        const uint8_t v = uint8_t(line_test::varied_pixel(i, y) ^ (k * 0x55));
        planes[k][y * row + i] = v;
        line.push_back(v);
      }
    streams.push_back(line_test::one_run_per_pixel(line));
  }
  const Bytes exe = planar_test::picture(
      line_test::line_parts(0x12, width, height, format::chipset::none, false, streams));
  const host::ViewerRun run = host::run_viewer(exe, quiet_on(AdapterKind::vga));
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation << run.stderr_bytes;

  const emupc::VgaCore& vga = *run.machine->vga();
  for (unsigned k = 0; k < 4; ++k) {
    size_t wrong = 0;
    for (size_t i = 0; i < planes[k].size(); ++i)
      if (vga.memory().peek(k, uint32_t(i)) != planes[k][i]) ++wrong;
    EXPECT_EQ(wrong, 0u) << "plane " << k;
  }
  // Four map masks and all planes again, every line.
  size_t masks = 0;
  for (const TraceEvent& e : run.trace.events())
    if (e.kind == TraceEvent::Kind::port_out16 && e.port == 0x3C4 && (e.value & 0xFF) == 0x02)
      ++masks;
  EXPECT_GE(masks, height * 5);
}

// 16-colour plane rows run on from A000:0000 to the end of B000h, 128K, and no further:
// past it lie the ROMs and, wrapped, the vector table. Rows filling exactly 128K are all
// placed; of a picture one row taller, the last line is left out; a row that would cross
// the end is left out whole. The ROMs and the vector table are guarded against writes.
struct WindowCase {
  const char* name;
  emupc::ChipsetKind chipset;
  uint8_t id, mode;
  uint16_t width, height;
  unsigned placed;  // lines whose rows the viewer writes
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class SixteenColourWindow : public testing::TestWithParam<WindowCase> {};

// The line's plane rows are flat: plane k of line y holds (y + 1) XOR k.
uint8_t row_value(unsigned y, unsigned k) { return uint8_t((y + 1) ^ k); }

TEST_P(SixteenColourWindow, PlacesTheRowsThatEndByB000FFFFOnly) {
  const WindowCase& c = GetParam();
  const unsigned row = c.width / 8;
  std::vector<Bytes> streams;
  for (unsigned y = 0; y < c.height; ++y)
    streams.push_back(line_test::flat_plane_rows(row_value(y, 0), row));
  const Bytes exe =
      planar_test::picture(line_test::line_parts(c.mode, c.width, c.height, c.id, false, streams));

  host::ViewerRunOptions options = quiet_on(AdapterKind::vga);
  options.machine.chipset = c.chipset;
  if (c.chipset != emupc::ChipsetKind::none) options.machine.video_memory_kb = 1024;
  options.guards = {{0xC0000, 0x100000, "the ROMs", false, true},
                    {0, 0x400, "the interrupt vectors", false, true}};
  const host::ViewerRun run = host::run_viewer(exe, options);
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation << run.stderr_bytes;
  EXPECT_EQ(testing_support::state_after(run).adapter.chipset_id, c.id);
  EXPECT_EQ(run.machine->memory().read8(0x449), c.mode) << "the picture's own mode";

  // A line's placement begins with plane 0's map mask.
  unsigned lines = 0;
  for (const TraceEvent& e : run.trace.events())
    if (e.kind == TraceEvent::Kind::port_out16 && e.port == 0x3C4 && e.value == 0x0102) ++lines;
  EXPECT_EQ(lines, c.placed);

  // The rows in the planes where the mode's memory map shows them: the 64K at A000h in
  // mode 12h, the whole 128K in a chipset's 16-colour modes.
  const emupc::VgaCore& vga = *run.machine->vga();
  const uint32_t shown = c.chipset == emupc::ChipsetKind::none ? 0x10000 : 0x20000;
  size_t wrong = 0;
  for (unsigned y = 0; y < c.placed; ++y)
    for (unsigned k = 0; k < 4; ++k)
      for (uint32_t at = y * row; at < (y + 1) * row && at < shown; at += row / 2)
        if (vga.memory().peek(k, at) != row_value(y, k)) ++wrong;
  EXPECT_EQ(wrong, 0u);
  if (c.placed < c.height && c.placed * row < shown) {
    EXPECT_NE(vga.memory().peek(0, c.placed * row), row_value(c.placed, 0))
        << "the line past the end reached the planes";
  }
}

const WindowCase window_cases[] = {
    {"NoChipsetMode12hRowsFill128K", emupc::ChipsetKind::none, format::chipset::none, 0x12, 1024,
     1024, 1024},
    {"NoChipsetMode12hOneRowMore", emupc::ChipsetKind::none, format::chipset::none, 0x12, 1024,
     1025, 1024},
    {"Et4000Mode37hRowsFill128K", emupc::ChipsetKind::et4000, format::chipset::et4000, 0x37, 1024,
     1024, 1024},
    {"Et4000Mode37hOneRowMore", emupc::ChipsetKind::et4000, format::chipset::et4000, 0x37, 1024,
     1025, 1024},
    // Many lines more: none of them comes back at the top of A000h.
    {"Et4000Mode37hManyRowsMore", emupc::ChipsetKind::et4000, format::chipset::et4000, 0x37, 1024,
     1100, 1024},
    // Rows of 100 bytes: the 1311th would end 28 bytes past B000:FFFF.
    {"Et4000Mode29hRowAcrossTheEnd", emupc::ChipsetKind::et4000, format::chipset::et4000, 0x29, 800,
     1311, 1310},
};

INSTANTIATE_TEST_SUITE_P(RowsAndChipsets, SixteenColourWindow, testing::ValuesIn(window_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

struct RefusalCase {
  const char* name;
  AdapterKind adapter;
  uint8_t mode;
  uint8_t captured_id;
  bool extras;  // DAC table and register block
  uint16_t width;
  const char* message;
  emupc::ChipsetKind chipset = emupc::ChipsetKind::none;  // of the VGA
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class LineCodedRefusal : public testing::TestWithParam<RefusalCase> {};

// Refusals come before anything on the screen changes: no mode set, no palette, the
// work buffer (where one was made) given back.
TEST_P(LineCodedRefusal, EndsWithOneMessageBeforeTheScreenChanges) {
  const RefusalCase& c = GetParam();
  builder::PayloadParts parts =
      line_test::line_parts(c.mode, c.width, 2, c.captured_id, true,
                            {line_test::one_run_per_pixel(Bytes(c.width, 1)),
                             line_test::one_run_per_pixel(Bytes(c.width, 2))});
  if (!c.extras) {
    parts.dac_table.reset();
    parts.registers.reset();
    builder::settle_layout_fields(parts);
  }
  host::ViewerRunOptions options;
  options.machine.adapter = c.adapter;
  options.machine.chipset = c.chipset;
  if (c.chipset != emupc::ChipsetKind::none) options.machine.video_memory_kb = 512;
  options.guard_beyond_image = true;
  const host::ViewerRun run = host::run_viewer(planar_test::picture(parts), options);
  ASSERT_EQ(run.exit_code, 255) << run.guard_violation << run.stderr_bytes;
  EXPECT_EQ(run.stderr_bytes, std::string("\r\n") + c.message + "\r\n");
  EXPECT_TRUE(run.trace.interrupts(0x10, 0x00).empty()) << "a mode was set";
  EXPECT_TRUE(run.trace.interrupts(0x10, 0x10).empty()) << "the palette was touched";
  EXPECT_EQ(run.trace.interrupts(0x21, 0x48).size(), run.trace.interrupts(0x21, 0x49).size());
}

const RefusalCase refusal_cases[] = {
    // Captured on a chipset, shown without one: no mode number.
    {"CapturedOnTridentShownOnPlainVga", AdapterKind::vga, 0x5D, format::chipset::trident, true,
     640, "Unsupported video mode."},
    {"CapturedOnEt4000ShownOnEga", AdapterKind::ega_colour, 0x2E, format::chipset::et4000, true,
     640, "Unsupported video mode."},
    // Captured on the chipset it is shown on, with a mode byte that is not the chipset's
    // mode for the size (Paradise's 640x480 is 5Fh): a damaged byte, refused before the
    // viewer would draw through the banks in mode 13h.
    {"OwnChipsetWithADamagedModeByte", AdapterKind::vga, 0x13, format::chipset::paradise, true, 640,
     "Unsupported video mode.", emupc::ChipsetKind::paradise},
    {"OwnChipsetWithAnotherChipsetsNumber", AdapterKind::vga, 0x5F, format::chipset::et4000, true,
     640, "Unsupported video mode.", emupc::ChipsetKind::et4000},
    // The lookup keeps mode 13h; then the requirement checks see it.
    {"Mode13hOnEgaNeedsVga", AdapterKind::ega_colour, 0x13, format::chipset::none, true, 320,
     "VGA required."},
    {"Mode13hOnMonochromeEga", AdapterKind::ega_mono, 0x13, format::chipset::none, true, 320,
     "Color mode required."},
    // No register block: no way to tell the colours, and no work buffer.
    {"WithoutRegisterBlock", AdapterKind::vga, 0x13, format::chipset::none, false, 320,
     "Unsupported video mode."},
    // A line too wide for one segment's line buffer.
    {"WiderThanOneSegment", AdapterKind::vga, 0x13, format::chipset::none, true, 65000,
     "Insufficient memory."},
};

INSTANTIATE_TEST_SUITE_P(ChipsetModesAndChecks, LineCodedRefusal, testing::ValuesIn(refusal_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace

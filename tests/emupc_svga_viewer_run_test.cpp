// Whole runs of line-coded pictures on the chipset units: the viewer core identifies
// the chip, looks up its mode, sets it and draws through the chip's banks (256 colours)
// or past 64K into B000h (16 colours); the screen then shows every pixel in its colour.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "builder/picture_file.h"
#include "builder/screen_view.h"
#include "emupc/vga/core.h"
#include "emupc/vga/render.h"
#include "tests/support/line_coded.h"
#include "tests/support/planar.h"
#include "tests/support/viewer_run.h"
#include "viewer_host/run_viewer.h"

namespace {

using line_test::Bytes;

// One run: the file is coded for captured_id and captured_mode, while the machine carries the
// chipset in kind, so the picture can't simply be shown in the mode number it was captured with.
struct RunCase {
  const char* name;
  emupc::ChipsetKind kind;
  uint8_t id;  // what the identification finds
  unsigned memory_kb;
  uint8_t captured_id;  // another chip's, so that the lookup picks this one's mode
  uint8_t captured_mode;
  uint16_t width, height;
  bool colours_256;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

namespace id = format::chipset;
// In every row captured_id differs from id; keep that when adding one, or the mode lookup has
// nothing to translate. The Everex unit is expected to identify as Trident.
const RunCase run_cases[] = {
    {"Et4000_640x480x256", emupc::ChipsetKind::et4000, id::et4000, 1024, id::trident, 0x5D, 640,
     480, true},
    {"Et4000_1024x768x256", emupc::ChipsetKind::et4000, id::et4000, 1024, id::et3000, 0x38, 1024,
     768, true},
    {"Et3000_800x600x256", emupc::ChipsetKind::et3000, id::et3000, 512, id::et4000, 0x30, 800, 600,
     true},
    {"Paradise_640x480x256", emupc::ChipsetKind::paradise, id::paradise, 512, id::et4000, 0x2E, 640,
     480, true},
    {"Trident_800x600x256", emupc::ChipsetKind::trident, id::trident, 1024, id::et4000, 0x30, 800,
     600, true},
    {"EverexTrident_640x480x256", emupc::ChipsetKind::everex_trident, id::trident, 1024, id::et4000,
     0x2E, 640, 480, true},
    {"Paradise_1024x768x16", emupc::ChipsetKind::paradise, id::paradise, 512, id::et4000, 0x37,
     1024, 768, false},
    {"Et4000_800x600x16", emupc::ChipsetKind::et4000, id::et4000, 1024, id::trident, 0x5B, 800, 600,
     false},
    {"Trident_1024x768x16", emupc::ChipsetKind::trident, id::trident, 1024, id::et4000, 0x37, 1024,
     768, false},
};

// A value for each group of 8 bytes of a decoded line, so that runs keep the file small.
uint8_t pixel(unsigned x, unsigned y) { return uint8_t((x / 8) * 5 + y * 3); }

// Run-length codes one line as pairs of count byte and value. Eight equal bytes v become C8h, v;
// since neighbouring groups differ by 5, a 640-byte line gives 80 pairs, 160 bytes.
Bytes runs_of(const Bytes& line) {
  Bytes s;
  for (size_t x = 0; x < line.size();) {
    size_t n = 1;
    while (x + n < line.size() && n < 63 && line[x + n] == line[x]) ++n;
    // The top two bits mark a count, which leaves six bits for the length, hence the limit of 63
    // above. Single bytes get a count too, so a value of C0h or more can't be taken for one.
    s.push_back(uint8_t(0xC0 | n));
    s.push_back(line[x]);
    x += n;
  }
  return s;
}

class SvgaViewerRun : public testing::TestWithParam<RunCase> {};

TEST_P(SvgaViewerRun, ThePictureIsShownOnTheChip) {
  const RunCase& c = GetParam();
  std::vector<Bytes> streams;
  for (unsigned y = 0; y < c.height; ++y) {
    // A 16-colour line holds four plane rows of width / 8 bytes, one after another: 512 bytes for
    // 1024 pixels. There pixel() is given a byte index, not a screen column.
    Bytes line(c.colours_256 ? c.width : c.width / 2);
    for (unsigned x = 0; x < line.size(); ++x) line[x] = pixel(x, y);
    streams.push_back(runs_of(line));
  }
  const builder::PayloadParts parts = line_test::line_parts(c.captured_mode, c.width, c.height,
                                                            c.captured_id, c.colours_256, streams);
  host::ViewerRunOptions o;
  o.machine.resident.mode = emupc::ResidentMode::quiet;
  o.machine.chipset = c.kind;
  o.machine.video_memory_kb = uint16_t(c.memory_kb);
  const host::ViewerRun run = host::run_viewer(planar_test::picture(parts), o);
  ASSERT_EQ(run.exit_code, 0) << run.stderr_bytes;
  EXPECT_EQ(testing_support::state_after(run).adapter.chipset_id, c.id);
  const emupc::RgbImage shown = emupc::render_screen(*run.machine->vga());
  ASSERT_EQ(shown.width, c.width);
  // The chip's mode may have more lines than the picture; only the picture's own are compared.
  ASSERT_GE(shown.height, c.height);
  // Mismatches are counted, so a broken picture gives one failure instead of one per pixel.
  size_t wrong = 0;
  for (unsigned y = 0; y < c.height; ++y)
    for (unsigned x = 0; x < c.width; ++x) {
      uint8_t value = 0;
      if (c.colours_256) {
        value = pixel(x, y);
      } else {
        const unsigned row = c.width / 8;
        // Gathers one bit from each plane row, bit 7 being the leftmost pixel. At width 1024, x =
        // 10, y = 0, bytes 1, 129, 257 and 385 are 00h, 50h, A0h and F0h; their bit 5 gives 0, 0,
        // 1, 1, so value is 12.
        for (unsigned p = 0; p < 4; ++p)
          value |= uint8_t(((pixel(p * row + x / 8, y) >> (7 - x % 8)) & 1) << p);
        value = parts.header.attribute_palette[value];
      }
      if (!(shown.at(x, y) == builder::dac_colour(*parts.dac_table, value))) ++wrong;
    }
  EXPECT_EQ(wrong, 0u);
}

// Case names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Units, SvgaViewerRun, testing::ValuesIn(run_cases),
                         [](const testing::TestParamInfo<RunCase>& i) { return i.param.name; });

}  // namespace

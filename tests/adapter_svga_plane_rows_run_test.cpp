// A 16-colour line-coded picture whose plane rows run past the first 64K of each plane,
// drawn by the viewer on cards whose BIOS maps only the 64K at A000h (the rest reached
// through the chipset's bank) and on one whose BIOS opens the 128K at A0000h-BFFFFh
// (the rest at B000h, no bank selected). The picture is 1000 pixels wide, 125 bytes a
// plane row, so that row 524 crosses the 64K boundary: its first part goes to the
// first 64K of each plane, the rest to the second, and every plane starts there again.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/viewer_state.h"
#include "builder/picture_file.h"
#include "emupc/vga/core.h"
#include "tests/support/line_coded.h"
#include "tests/support/planar.h"
#include "tests/support/viewer_run.h"
#include "viewer_host/run_viewer.h"

namespace {

namespace id = format::chipset;
using emupc::ChipsetKind;

constexpr uint16_t width = 1000, height = 560;
constexpr unsigned row_bytes = width / 8;
constexpr unsigned run_bytes = 25;  // each plane row: five runs of one value

uint8_t value(unsigned y, unsigned plane, unsigned i) {
  return uint8_t(y * 3 + plane * 50 + (i / run_bytes) * 11);
}

std::vector<uint8_t> picture(uint8_t mode, uint8_t chipset_id) {
  std::vector<line_test::Bytes> streams;
  for (unsigned y = 0; y < height; ++y) {
    line_test::Bytes s;
    for (unsigned k = 0; k < 4; ++k)
      for (unsigned i = 0; i < row_bytes; i += run_bytes) {
        s.push_back(uint8_t(0xC0 | run_bytes));
        s.push_back(value(y, k, i));
      }
    streams.push_back(s);
  }
  return planar_test::picture(
      line_test::line_parts(mode, width, height, chipset_id, false, streams));
}

struct PlaneCard {
  const char* name;
  ChipsetKind kind;
  uint16_t memory_kb;
  uint8_t id;
  uint8_t mode;  // its 1024x768 16-colour mode, which the picture was captured in
  bool window_128k;
};

void PrintTo(const PlaneCard& c, std::ostream* os) { *os << c.name; }

const PlaneCard cards[] = {
    {"ET4000", ChipsetKind::et4000, 1024, id::et4000, 0x37, false},
    {"Paradise", ChipsetKind::paradise, 512, id::paradise, 0x5D, false},
    {"Trident", ChipsetKind::trident, 1024, id::trident, 0x5F, false},
    {"Ahead_A", ChipsetKind::ahead_a, 512, id::ahead_a, 0x74, true},
};

class PlaneRowsPast64K : public testing::TestWithParam<PlaneCard> {};

TEST_P(PlaneRowsPast64K, LandInPlaneMemoryOneBehindTheOther) {
  const PlaneCard& c = GetParam();
  host::ViewerRunOptions options;
  options.machine.chipset = c.kind;
  options.machine.video_memory_kb = c.memory_kb;
  options.machine.resident.mode = emupc::ResidentMode::quiet;  // the picture stays
  options.guard_beyond_image = true;
  const host::ViewerRun run = host::run_viewer(picture(c.mode, c.id), options);
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation << run.stderr_bytes;
  const emupc::VgaCore& vga = *run.machine->vga();
  EXPECT_EQ(vga.graphics().window_end(), c.window_128k ? 0xC0000u : 0xB0000u);

  size_t wrong = 0;
  std::string first;
  for (unsigned k = 0; k < 4; ++k)
    for (unsigned y = 0; y < height; ++y)
      for (unsigned i = 0; i < row_bytes; ++i) {
        const uint8_t got = vga.memory().peek(k, y * row_bytes + i);
        if (got == value(y, k, i)) continue;
        if (wrong++ == 0)
          first = "plane " + std::to_string(k) + " line " + std::to_string(y) + " byte " +
                  std::to_string(i);
      }
  EXPECT_EQ(wrong, 0u) << "first at " << first;
  // The last line lies in the second 64K: the bank selected for it, or none at all.
  EXPECT_EQ(testing_support::state_after(run).adapter.current_bank, c.window_128k ? no_bank : 1);
}

INSTANTIATE_TEST_SUITE_P(Cards, PlaneRowsPast64K, testing::ValuesIn(cards),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace

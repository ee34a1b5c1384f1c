// Line-coded pictures as the builder makes them, shown by the viewer core on the
// emulated super-VGA chipsets: the identification finds the chip, the mode lookup its
// mode, the bank routine reaches every byte, and the monitor shows what extract shows.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "builder/extract.h"
#include "builder/file_report.h"
#include "builder/line_coded.h"
#include "builder/mode_registers.h"
#include "builder/picture_file.h"
#include "builder/screen_view.h"
#include "display/palette.h"
#include "emupc/vga/core.h"
#include "emupc/vga/render.h"
#include "testing/fixtures.h"
#include "tests/support/line_coded.h"
#include "tests/support/screen_compare.h"
#include "tests/support/viewer_run.h"
#include "viewer_host/binding.h"
#include "viewer_host/run_viewer.h"
#include "viewer_host/stub_start.h"

namespace {

namespace chipset = format::chipset;
using emupc::ChipsetKind;

struct Chip {
  const char* name;
  ChipsetKind kind;
  uint8_t id;          // what the identification must find
  uint16_t memory_kb;  // the card's memory, enough for its largest mode
};

// The emulated cards, each with the id the viewer's identification finds on it.
const Chip chips[] = {
    {"Ati", ChipsetKind::ati, chipset::ati, 1024},
    {"Trident", ChipsetKind::trident, chipset::trident, 1024},
    {"EverexOnTrident", ChipsetKind::everex_trident, chipset::trident, 1024},
    {"Paradise", ChipsetKind::paradise, chipset::paradise, 512},
    {"Et3000", ChipsetKind::et3000, chipset::et3000, 512},
    {"Et4000", ChipsetKind::et4000, chipset::et4000, 1024},
    {"Everex", ChipsetKind::everex, chipset::everex, 512},
    {"VideoSeven", ChipsetKind::video_seven, chipset::video_seven, 1024},
    {"Chips", ChipsetKind::chips, chipset::chips, 1024},
    {"AheadA", ChipsetKind::ahead_a, chipset::ahead_a, 512},
    {"AheadB", ChipsetKind::ahead_b, chipset::ahead_b, 1024},
    {"Oak", ChipsetKind::oak, chipset::oak, 512},
};

struct ShowCase {
  std::string name;
  Chip chip;
  builder::LineCodedMode mode;
  bool refused;  // the chip's bank registers end below the picture's last bank
};

void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }

// Everex's two bank bits reach 256K, the ET3000's three 512K: the viewer refuses the
// 256-colour modes beyond.
const std::set<std::string> refused_sizes = {"Everex_640x480x256", "Everex_800x600x256",
                                             "Et3000_1024x768x256"};

// Every mode of each card's column of the tables that its memory holds.
std::vector<ShowCase> own_mode_cases() {
  std::vector<ShowCase> cases;
  for (const Chip& chip : chips)
    for (const builder::LineCodedMode& m : builder::chipset_modes(chip.id)) {
      const std::string name = std::string(chip.name) + "_" + std::to_string(m.width) + "x" +
                               std::to_string(m.height) + "x" + std::to_string(m.colours);
      const bool refused = refused_sizes.count(name) != 0;
      const uint32_t bytes = uint32_t(m.width) * uint32_t(m.height) / (m.colours_256() ? 1 : 2);
      if (bytes > uint32_t(chip.memory_kb) * 1024 && !refused) continue;
      cases.push_back({name, chip, m, refused});
    }
  return cases;
}

// Bands, with a line of noise every eighth line: small enough for DOS to load beside the
// viewer at 1024x768, and varied enough that a pixel in a wrong bank or plane shows.
std::vector<uint8_t> picture_for(const builder::LineCodedMode& mode, uint8_t captured_id) {
  builder::IndexedImage pixels = fixture::pattern_pixels(mode.width, mode.height, mode.colours, 7);
  const builder::IndexedImage noise =
      fixture::noise_pixels(mode.width, mode.height, mode.colours, 11);
  for (int y = 0; y < mode.height; y += 8)
    for (int x = 0; x < mode.width; ++x)
      pixels.pixels[size_t(y) * size_t(mode.width) + size_t(x)] =
          noise.pixels[size_t(y) * size_t(mode.width) + size_t(x)];
  builder::PictureColours colours;
  colours.attribute_palette = builder::line_coded_attribute_palette(mode);
  colours.dac_table = builder::ega_colours_dac_table();
  colours.registers = builder::line_coded_registers(mode);
  return builder::wrap_payload(
      builder::assemble_payload(builder::line_coded_payload(mode, captured_id, pixels, colours)));
}

class ChipsetShow : public testing::TestWithParam<ShowCase> {};

TEST_P(ChipsetShow, ShowsItsOwnCapturePixelForPixel) {
  const ShowCase& c = GetParam();
  const std::vector<uint8_t> exe = picture_for(c.mode, c.chip.id);
  const builder::ExtractedPicture want = builder::extract_picture(exe, builder::inspect(exe));

  host::ViewerRunOptions options;
  options.machine.adapter = emupc::AdapterKind::vga;
  options.machine.chipset = c.chip.kind;
  options.machine.video_memory_kb = c.chip.memory_kb;
  // A quiet answer of a resident capture program leaves the picture on the screen.
  options.machine.resident.mode = emupc::ResidentMode::quiet;
  options.guard_beyond_image = true;
  const host::ViewerRun run = host::run_viewer(exe, options);
  EXPECT_EQ(int(testing_support::state_after(run).adapter.chipset_id), int(c.chip.id));
  if (c.refused) {
    EXPECT_EQ(run.exit_code, 255);
    EXPECT_EQ(run.stderr_bytes, "Unsupported video mode.\r\n");  // quiet: no empty line
    return;
  }
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation << run.stderr_bytes;

  // Where a chip's mode serves several sizes (640x350 in its 640x400 mode, say), the
  // picture fills the top of a screen at least its size, the lines below in colour 0.
  const emupc::RgbImage shown = emupc::render_screen(*run.machine->vga());
  ASSERT_EQ(shown.width, unsigned(c.mode.width));
  ASSERT_GE(shown.height, unsigned(c.mode.height));
  const screen_test::Comparison cmp = screen_test::compare(
      shown, want.shown, builder::dac_colour(builder::ega_colours_dac_table(), 0));
  EXPECT_EQ(cmp.wrong, 0u);
  EXPECT_GT(cmp.lit, 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryModeOfEveryCard, ChipsetShow, testing::ValuesIn(own_mode_cases()),
                         [](const auto& tp) { return tp.param.name; });

// A chip with the Video Seven extension registers that its BIOS does not own up to is
// no super-VGA chipset to the viewer: a Video Seven capture then has no mode.
TEST(ChipsetShow, VideoSevenRegistersWithoutItsBiosAreNoChipset) {
  const builder::LineCodedMode mode{640, 480, 256};
  host::ViewerRunOptions options;
  options.machine.adapter = emupc::AdapterKind::vga;
  options.machine.chipset = ChipsetKind::video_seven_registers_only;
  options.machine.video_memory_kb = 512;
  options.guard_beyond_image = true;
  const host::ViewerRun run = host::run_viewer(picture_for(mode, chipset::video_seven), options);
  EXPECT_EQ(int(testing_support::state_after(run).adapter.chipset_id), int(chipset::none));
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.stderr_bytes, "\r\nUnsupported video mode.\r\n");
  // None of the tests after the extension registers' ran: no Paradise bank register read,
  // no Tseng segment port touched, no Oak index port read.
  for (const emupc::TraceEvent& e : run.trace.events())
    EXPECT_TRUE(e.port != 0x3CD && e.port != 0x3DE && e.port != 0x3CF) << emupc::describe(e);
}

// When the viewer's bank routine writes the ET4000's segment select register (3CDh) while
// it draws a 256-colour picture, which line it is placing and how far that line's copy
// has come: the first line selects bank 0 before any byte is written; a line that
// crosses a 64K boundary (line 102 of a 640-wide picture: 256 bytes in bank 0, 384 in
// bank 1) selects the next bank once the bytes below the boundary are written and
// before the first byte above it; a line that ends on a boundary (every 64th of a
// 1024-wide picture) selects the next bank at the end of its own copy, so the line after
// it makes no call. Each bank's selection is one register write.
struct BankCallCase {
  const char* name;
  uint8_t mode;
  uint16_t width, height;
};

void PrintTo(const BankCallCase& c, std::ostream* os) { *os << c.name; }

class BankCalls : public testing::TestWithParam<BankCallCase> {};

// A line's first pixel marks it (1 + its number mod C0h): the line buffer then tells
// which line is being placed. The others vary by groups of eight columns, so that runs
// keep the file within DOS memory; none is 0, so a byte not yet written shows.
uint8_t bank_pixel(unsigned x, unsigned y) {
  return uint8_t(1 + (x == 0 ? y : x / 8 * 7 + y * 13) % 0xC0);
}

// Runs of equal pixels, at most 63 each.
std::vector<uint8_t> runs_of(const std::vector<uint8_t>& line) {
  std::vector<uint8_t> s;
  for (size_t i = 0; i < line.size();) {
    size_t n = 1;
    while (i + n < line.size() && n < 63 && line[i + n] == line[i]) ++n;
    s.push_back(uint8_t(0xC0 | n));
    s.push_back(line[i]);
    i += n;
  }
  return s;
}

struct BankWrite {
  unsigned bank;
  uint8_t line_marker;                   // the line buffer's first byte
  std::vector<uint8_t> around_boundary;  // video memory at bank * 64K - 1 and bank * 64K
};

TEST_P(BankCalls, EachBankIsSelectedOnceWhereTheCopyReachesIt) {
  const BankCallCase& c = GetParam();
  std::vector<std::vector<uint8_t>> streams;
  for (unsigned y = 0; y < c.height; ++y) {
    std::vector<uint8_t> line(c.width);
    for (unsigned x = 0; x < c.width; ++x) line[x] = bank_pixel(x, y);
    streams.push_back(runs_of(line));
  }
  const std::vector<uint8_t> exe = builder::wrap_payload(builder::assemble_payload(
      line_test::line_parts(c.mode, c.width, c.height, chipset::et4000, true, streams)));

  host::ViewerRunOptions options;
  options.machine.adapter = emupc::AdapterKind::vga;
  options.machine.chipset = ChipsetKind::et4000;
  options.machine.video_memory_kb = 1024;
  options.machine.resident.mode = emupc::ResidentMode::quiet;
  std::vector<BankWrite> writes;
  const host::ViewerRun run = host::run_with_entry(exe, options, [&](uint16_t psp) {
    emupc::Machine& m = host::bound_machine();
    size_t seen = 0;
    m.set_time_hook([&m, &seen, &writes] {
      const auto& events = m.trace().events();
      for (; seen < events.size(); ++seen) {
        const emupc::TraceEvent& e = events[seen];
        // Only what the drawing selects: the identification's probe writes 3CDh too.
        if (e.kind == emupc::TraceEvent::Kind::interrupt && e.vector == 0x10 && e.in.ah == 0x00)
          writes.clear();
        if (e.kind != emupc::TraceEvent::Kind::port_out8 || e.port != 0x3CD) continue;
        const unsigned bank = e.value & 0x0F;
        const uint16_t work = state().driver.work_segment;
        const uint32_t boundary = bank << 16;
        const emupc::VgaMemory& vram = m.vga()->memory();
        writes.push_back(
            {bank,
             m.memory().read8(uint32_t(work) * 16 + palette_area_bytes),
             {bank ? vram.peek_linear(boundary - 1) : uint8_t(0), vram.peek_linear(boundary)}});
      }
    });
    host::stub_start(psp);
  });
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation << run.stderr_bytes;

  // The reference, line by line: a line's first byte names its bank, and where its copy
  // reaches the end of that bank (crossing it, or ending on it: the last line of the
  // 1024-wide picture too), the next bank is selected before any byte above it is
  // written. A call happens only where the bank changes.
  struct Expected {
    unsigned bank, line;
  };
  std::vector<Expected> expected;
  unsigned current = ~0u;
  for (unsigned y = 0; y < c.height; ++y) {
    const uint32_t first = uint32_t(y) * c.width, end = first + c.width;
    for (const uint32_t at : {first, end})
      if ((at >> 16) != current) expected.push_back({current = at >> 16, y});
  }
  ASSERT_EQ(writes.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const unsigned b = expected[i].bank;
    const uint32_t below = (b << 16) - 1;
    const std::vector<uint8_t> around = {
        b ? bank_pixel(below % c.width, below / c.width) : uint8_t(0), 0};
    EXPECT_EQ(writes[i].bank, b);
    EXPECT_EQ(writes[i].line_marker, bank_pixel(0, expected[i].line)) << "bank " << b;
    EXPECT_EQ(writes[i].around_boundary, around) << "bank " << b << ", line " << expected[i].line;
  }
  // And the picture is whole in video memory.
  const emupc::VgaMemory& vram = run.machine->vga()->memory();
  size_t wrong = 0;
  for (unsigned y = 0; y < c.height; ++y)
    for (unsigned x = 0; x < c.width; ++x)
      if (vram.peek_linear(uint32_t(y) * c.width + x) != bank_pixel(x, y)) ++wrong;
  EXPECT_EQ(wrong, 0u);
}

const BankCallCase bank_call_cases[] = {
    {"Lines640WideCrossBoundaries", 0x2E, 640, 480},
    {"Lines1024WideEndOnBoundaries", 0x38, 1024, 768},
};

INSTANTIATE_TEST_SUITE_P(Et4000, BankCalls, testing::ValuesIn(bank_call_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace

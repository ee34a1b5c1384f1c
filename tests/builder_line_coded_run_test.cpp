// Line-coded pictures the builder makes, run by the viewer core on the emulated PC: what
// the screen shows is what extract says it shows, on a plain VGA and on each emulated
// super-VGA card in a mode the builder gave its chipset's capture.
#include <gtest/gtest.h>

#include <string>

#include "builder/extract.h"
#include "builder/file_report.h"
#include "builder/line_coded.h"
#include "builder/picture_file.h"
#include "builder/screen_view.h"
#include "emupc/vga/render.h"
#include "testing/fixtures.h"
#include "tests/support/line_coded.h"
#include "tests/support/screen_compare.h"
#include "tests/support/svga_cards.h"
#include "viewer_host/run_viewer.h"

namespace {

using builder::Condition;
using screen_test::compare;
using screen_test::Comparison;

host::ViewerRunOptions quiet_on(const emupc::MachineConfig& machine) {
  host::ViewerRunOptions o;
  o.machine = machine;
  o.machine.resident.mode = emupc::ResidentMode::quiet;  // leaves the picture on the screen
  o.guard_beyond_image = true;
  return o;
}

// A photo in 320x200x256 without a chipset, as `picexe build --mode 320x200x256` makes
// it: a plain VGA shows it in mode 13h, pixel for pixel as extracted, colours included.
TEST(LineCodedBuildRun, AVgaShowsWhatExtractShows) {
  const builder::LineCodedMode mode{320, 200, 256};
  const auto q = builder::quantise_line_coded(mode, fixture::photo_like_image(320, 200, 3),
                                              {.dither = builder::Dither::diffusion});
  const auto file = builder::wrap_payload(builder::assemble_payload(
      builder::line_coded_payload(mode, format::chipset::none, q.pixels, q.colours)));
  const builder::ExtractedPicture x = builder::extract_picture(file, builder::inspect(file));

  emupc::MachineConfig vga;
  vga.adapter = emupc::AdapterKind::vga;
  const host::ViewerRun run = host::run_viewer(file, quiet_on(vga));
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation << run.stderr_bytes;
  const emupc::RgbImage shown = emupc::render_screen(*run.machine->vga());
  ASSERT_EQ(shown.width, 320u);
  ASSERT_EQ(shown.height, 200u);
  const Comparison c = compare(shown, x.shown);
  EXPECT_EQ(c.wrong, 0u);
  EXPECT_GT(c.lit, 320u * 100u);
}

// A capture without its DAC table and register block, in a 256- or a 16-colour mode of
// its chipset: the viewer on a card of that chipset refuses it before the screen changes,
// and the file report quotes the very message that the viewer writes.
TEST(LineCodedBuildRun, WithoutItsRegisterBlockTheViewerAndTheReportRefuseIt) {
  for (const builder::LineCodedMode m :
       {builder::LineCodedMode{640, 480, 256}, builder::LineCodedMode{800, 600, 16}}) {
    SCOPED_TRACE(m.text());
    const auto file = builder::wrap_payload(builder::assemble_payload(
        line_test::without_extras(line_test::built_capture(m, format::chipset::et4000))));
    host::ViewerRunOptions options;
    options.machine.chipset = emupc::ChipsetKind::et4000;
    options.machine.video_memory_kb = 1024;
    options.guard_beyond_image = true;
    const host::ViewerRun run = host::run_viewer(file, options);
    ASSERT_EQ(run.exit_code, 255) << run.guard_violation << run.stderr_bytes;
    EXPECT_EQ(run.stderr_bytes, "\r\nUnsupported video mode.\r\n");
    EXPECT_TRUE(run.trace.interrupts(0x10, 0x00).empty()) << "a mode was set";

    const builder::Report report = builder::inspect(file);
    const std::string message = run.stderr_bytes.substr(2, run.stderr_bytes.size() - 4);
    EXPECT_EQ(report.condition(Condition::extras).verdict, builder::Verdict::fail);
    EXPECT_NE(report.condition(Condition::extras)
                  .reason.find("the viewer ends the run with \"" + message + "\""),
              std::string::npos)
        << report.condition(Condition::extras).reason;
    EXPECT_FALSE(report.well_formed());
  }
}

struct CardCase {
  emupc_support::SvgaCard card;
  builder::LineCodedMode mode;
  unsigned screen_height;  // of the mode the card's BIOS sets for the number
};

void PrintTo(const CardCase& c, std::ostream* os) { *os << c.card.name << "_" << c.mode.text(); }

class LineCodedOnCard : public testing::TestWithParam<CardCase> {};

// Built as a capture on the chipset, shown on a card of that chipset: the viewer keeps
// the capture's mode, the card's BIOS sets it, and every pixel shows as extracted. Where
// the chipset's one mode number serves several sizes (ATI's and Oak's for 640x350, the
// Everex's for 512x480), its BIOS sets another size, and the lines below the picture
// show the cleared screen.
TEST_P(LineCodedOnCard, ShowsWhatExtractShows) {
  const CardCase& c = GetParam();
  const builder::LineCodedMode& m = c.mode;
  // Bands of DAC-exact colours, kept exactly by the quantiser.
  const auto pixels = fixture::pattern_pixels(m.width, m.height, m.colours, 9);
  builder::RgbImage image(m.width, m.height);
  for (size_t i = 0; i < pixels.pixels.size(); ++i) {
    const unsigned n = pixels.pixels[i];
    const uint8_t levels[3] = {uint8_t(n & 63), uint8_t((n >> 6) * 21), uint8_t(63 - (n & 63))};
    for (size_t k = 0; k < 3; ++k) image.rgb[3 * i + k] = emupc::dac6_to_8(levels[k]);
  }
  const auto q = builder::quantise_line_coded(m, image, {});
  const auto file = builder::wrap_payload(builder::assemble_payload(
      builder::line_coded_payload(m, c.card.chipset_id, q.pixels, q.colours)));
  const auto report = builder::inspect(file);
  ASSERT_TRUE(report.well_formed()) << report.condition(Condition::streams).reason;
  const builder::ExtractedPicture x = builder::extract_picture(file, report);
  ASSERT_TRUE(x.shown.rgb == image.rgb) << "extract gives the image back";

  emupc::MachineConfig machine;
  machine.chipset = c.card.kind;
  machine.video_memory_kb = c.card.memory_kb;
  const host::ViewerRun run = host::run_viewer(file, quiet_on(machine));
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation << run.stderr_bytes;
  const emupc::RgbImage shown = emupc::render_screen(*run.machine->vga());
  ASSERT_EQ(shown.width, unsigned(m.width));
  ASSERT_EQ(shown.height, c.screen_height);
  // Colour number 0 shows DAC entry 0 in both layouts (attribute palette entry 0 is 00h).
  const Comparison cmp = compare(shown, x.shown, builder::dac_colour(*q.colours.dac_table, 0));
  EXPECT_EQ(cmp.wrong, 0u);
  EXPECT_GT(cmp.lit, size_t(m.width) * size_t(m.height) / 2);
}

namespace chipset = format::chipset;
using emupc::ChipsetKind;

// Each emulated card, with the most memory it holds, in a small mode of its chipset; the
// 16-colour ones reach past 64K of each plane only at 1024x768, which one card shows.
const CardCase card_cases[] = {
    {{"ATI", ChipsetKind::ati, 1024, chipset::ati}, {640, 350, 256}, 400},
    {{"Everex", ChipsetKind::everex, 512, chipset::everex}, {512, 480, 256}, 512},
    {{"Video_Seven", ChipsetKind::video_seven, 1024, chipset::video_seven}, {800, 600, 16}, 600},
    {{"Chips_and_Technologies", ChipsetKind::chips, 1024, chipset::chips}, {640, 480, 256}, 480},
    {{"Ahead_A", ChipsetKind::ahead_a, 512, chipset::ahead_a}, {640, 400, 256}, 400},
    {{"Ahead_B", ChipsetKind::ahead_b, 1024, chipset::ahead_b}, {1024, 768, 16}, 768},
    {{"Oak", ChipsetKind::oak, 512, chipset::oak}, {640, 350, 256}, 480},
};

INSTANTIATE_TEST_SUITE_P(Cards, LineCodedOnCard, testing::ValuesIn(card_cases), [](const auto& tp) {
  std::string name = std::string(tp.param.card.name) + "_" + tp.param.mode.text();
  return name;
});

}  // namespace

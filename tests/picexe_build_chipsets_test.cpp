// build --mode WxHxC --chipset NAME against the viewer on the emulated card of that
// chipset, for every chipset and every size of the mode tables: what build writes the
// viewer shows, pixel for pixel as extract shows it; what build refuses (exit 2, nothing
// written) the viewer refuses with "Unsupported video mode.", as a capture on that very
// chipset (the file build once wrote) and as one of the same size from another chipset.
// And picexe modes, which lists the sizes build takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "adapter/mode_tables.h"
#include "builder/extract.h"
#include "builder/file_report.h"
#include "builder/line_coded.h"
#include "builder/mode_registers.h"
#include "builder/screen_view.h"
#include "emupc/bios/bios_data.h"
#include "emupc/vga/render.h"
#include "testing/fixtures.h"
#include "tests/support/picexe_tool.h"
#include "tests/support/screen_compare.h"
#include "tests/support/viewer_run.h"
#include "tools/player/machines.h"
#include "viewer_host/run_viewer.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct PairCase {
  std::string name;
  builder::ChipsetName chipset;
  builder::LineCodedMode mode;
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

// Every size of both tables, and the VGA's own 320x200x256.
std::vector<builder::LineCodedMode> table_sizes() {
  std::vector<builder::LineCodedMode> sizes = {{320, 200, 256}};
  for (const ModeTable* t : {&table_256, &table_16})
    for (uint8_t i = 0; i < t->count; ++i)
      sizes.push_back({t->rows[i].width, t->rows[i].height, t == &table_256 ? 256 : 16});
  return sizes;
}

std::vector<PairCase> every_pair() {
  std::vector<PairCase> cases;
  for (const builder::ChipsetName& c : builder::chipset_names())
    for (const builder::LineCodedMode& m : table_sizes())
      cases.push_back({std::string(c.key) + "_" + m.text(), c, m});
  return cases;
}

// The player's machine of the chipset: build's names, a plain VGA for none.
emupc::MachineConfig machine_of(const builder::ChipsetName& chipset) {
  const player::MachineChoice* m =
      player::find_machine(chipset.id == format::chipset::none ? "vga" : std::string(chipset.key));
  EXPECT_NE(m, nullptr) << chipset.key;
  return m ? m->config : emupc::MachineConfig{};
}

host::ViewerRun run_on(const builder::ChipsetName& chipset, const Bytes& exe) {
  host::ViewerRunOptions options;
  options.machine = machine_of(chipset);
  // A quiet answer of a resident capture program leaves the picture on the screen.
  options.machine.resident.mode = emupc::ResidentMode::quiet;
  options.guard_beyond_image = true;
  host::ViewerRun run = host::run_viewer(exe, options);
  EXPECT_EQ(int(testing_support::state_after(run).adapter.chipset_id), int(chipset.id))
      << "the emulated card is not identified as the chipset";
  return run;
}

void expect_refused(const host::ViewerRun& run) {
  EXPECT_EQ(run.exit_code, 255) << run.guard_violation << run.stderr_bytes;
  EXPECT_EQ(run.stderr_bytes, "Unsupported video mode.\r\n");  // quiet: no empty line
  EXPECT_TRUE(run.trace.interrupts(0x10, 0x00).empty()) << "a mode was set";
}

// A capture of the size on the chipset, through the builder's own payload code, in the
// mode number the chipset's table lists for it.
Bytes capture_on(const builder::LineCodedMode& mode, uint8_t chipset_id) {
  builder::PictureColours colours;
  colours.attribute_palette = builder::line_coded_attribute_palette(mode);
  colours.dac_table = builder::ega_colours_dac_table();
  colours.registers = builder::line_coded_registers(mode);
  const builder::IndexedImage pixels =
      fixture::pattern_pixels(mode.width, mode.height, mode.colours, 5);
  return builder::wrap_payload(
      builder::assemble_payload(builder::line_coded_payload(mode, chipset_id, pixels, colours)));
}

// The same size as a capture on another chipset whose viewer shows it.
Bytes capture_elsewhere(const builder::LineCodedMode& mode, uint8_t not_id) {
  for (const builder::ChipsetName& c : builder::chipset_names()) {
    if (c.id == not_id) continue;
    for (const builder::ChipsetMode& m : builder::chipset_mode_numbers(c.id))
      if (m.mode.text() == mode.text() && !m.refusal) return capture_on(mode, c.id);
  }
  ADD_FAILURE() << "no chipset shows " << mode.text();
  return {};
}

class BuildOnChipset : public picexe_test::PicexeTool,
                       public testing::WithParamInterface<PairCase> {
 protected:
  // A small image with colour in both directions: upscaled to any screen, it makes a
  // picture whose every line holds runs of several colours.
  std::string small_image() {
    builder::RgbImage image(16, 12);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        uint8_t* p = image.at(x, y);
        p[0] = uint8_t(x * 16);
        p[1] = uint8_t(y * 21);
        p[2] = uint8_t((x + y) % 3 * 120);
      }
    return write("small.png", builder::write_png(image)).string();
  }
};

TEST_P(BuildOnChipset, WritesExactlyWhatTheViewerShows) {
  const PairCase& c = GetParam();
  const std::string out = (dir_ / "OUT.EXE").string();
  const picexe_test::ToolRun built =
      run({"build", small_image(), "-o", out, "--mode", c.mode.text(), "--chipset",
           std::string(c.chipset.key), "--dither", "none"});

  if (built.exit_code == 0) {
    const Bytes exe = picexe_test::read_back(out);
    const builder::Report report = builder::inspect(exe);
    ASSERT_TRUE(report.payload_offset);
    const uint8_t number = exe[*report.payload_offset + format::header::mode_byte] & 0x7F;
    const host::ViewerRun run = run_on(c.chipset, exe);
    ASSERT_EQ(run.exit_code, 0) << run.guard_violation << run.stderr_bytes;
    EXPECT_EQ(run.stderr_bytes.find("Unsupported video mode."), std::string::npos);
    EXPECT_EQ(run.machine->read8(emupc::bda::segment, emupc::bda::video_mode), number);

    // Where a chip's mode serves several sizes, the lines below the picture keep colour
    // number 0.
    const builder::ExtractedPicture want = builder::extract_picture(exe, report);
    builder::DacTable dac{};
    std::copy_n(exe.begin() + long(*report.payload_offset + format::header_bytes), dac.size(),
                dac.begin());
    const emupc::RgbImage shown = emupc::render_screen(*run.machine->vga());
    ASSERT_EQ(shown.width, unsigned(c.mode.width));
    ASSERT_GE(shown.height, unsigned(c.mode.height));
    const screen_test::Comparison cmp =
        screen_test::compare(shown, want.shown, builder::dac_colour(dac, 0));
    EXPECT_EQ(cmp.wrong, 0u);
    EXPECT_GT(cmp.lit, 0u);
    return;
  }

  EXPECT_EQ(built.exit_code, 2) << built.err;
  EXPECT_FALSE(picexe_test::fs::exists(out)) << "a refused picture was written";
  EXPECT_NE(built.err.find("--chipset " + std::string(c.chipset.key) + ": "), std::string::npos)
      << built.err;
  // A capture of the size on this very chipset, in the mode number its table lists: the
  // file that build wrote before it asked the viewer's rule.
  std::string why;
  if (builder::capture_mode_number(c.mode, c.chipset.id, why)) {
    SCOPED_TRACE("captured on this chipset");
    expect_refused(run_on(c.chipset, capture_on(c.mode, c.chipset.id)));
  }
  SCOPED_TRACE("captured on another chipset");
  expect_refused(run_on(c.chipset, capture_elsewhere(c.mode, c.chipset.id)));
}

INSTANTIATE_TEST_SUITE_P(EveryChipsetAndSize, BuildOnChipset, testing::ValuesIn(every_pair()),
                         [](const auto& tp) { return tp.param.name; });

// The refusals as a user meets them: the sizes in the chipset's table whose pictures its
// bank routine cannot reach all of, said with the reach and the picture's bytes.
using BuildRefusal = picexe_test::PicexeTool;

TEST_F(BuildRefusal, SaysTheBankReachAndListsTheSizesBuilt) {
  struct Case {
    const char* chipset;
    const char* mode;
    const char* reason;
  };
  const Case cases[] = {
      {"everex", "640x480x256",
       "the Everex's bank routine reaches 256K of screen memory (4 banks of 64K), less than the "
       "picture's 307200 bytes: the viewer on the Everex refuses it with \"Unsupported video "
       "mode.\""},
      {"everex", "800x600x256", "less than the picture's 480000 bytes"},
      {"et3000", "1024x768x256",
       "the Tseng Labs ET3000's bank routine reaches 512K of screen memory (8 banks of 64K), "
       "less "
       "than the picture's 786432 bytes"},
  };
  builder::RgbImage image(4, 3);
  const std::string png = write("tiny.png", builder::write_png(image)).string();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chipset) + " " + c.mode);
    const std::string out = (dir_ / "OUT.EXE").string();
    const picexe_test::ToolRun r =
        run({"build", png, "-o", out, "--mode", c.mode, "--chipset", c.chipset});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_FALSE(picexe_test::fs::exists(out));
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    // The sizes offered instead are those build takes: not the refused one.
    const std::string offered = picexe_test::line_with(r.err, "its modes: ");
    EXPECT_EQ(offered.find(std::string(c.mode) + ","), std::string::npos) << offered;
    EXPECT_NE(offered.find("800x600x16"), std::string::npos) << offered;
  }
}

using ModesCommand = picexe_test::PicexeTool;

// One chipset's list: every size of its column with its mode number, the refused ones
// marked; all chipsets: each one's heading and list in order; a name in any case; an
// unknown name a usage error.
TEST_F(ModesCommand, ListsEachChipsetsSizesWithTheirModeNumbers) {
  const picexe_test::ToolRun everex = run({"modes", "--chipset", "Everex"});
  EXPECT_EQ(everex.exit_code, 0) << everex.err;
  const std::vector<std::string> want = {
      "everex (Everex)",
      "  512x480x256   15h",
      "  512x512x256   15h",
      "  640x350x256   13h",
      "  640x400x256   14h",
      // A refusal is one line, written as three literals.
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
      "  640x480x256   30h  not built: the Everex's bank routine reaches 256K of screen memory "
      "(4 banks of 64K), less than the picture's 307200 bytes: the viewer on the Everex refuses "
      "it with \"Unsupported video mode.\"",
      "  800x600x256   31h  not built: the Everex's bank routine reaches 256K of screen memory "
      "(4 banks of 64K), less than the picture's 480000 bytes: the viewer on the Everex refuses "
      "it with \"Unsupported video mode.\"",
      "  800x600x16    02h",
      "  1024x768x16   20h",
  };
  EXPECT_EQ(picexe_test::lines_of(everex.out), want);

  const picexe_test::ToolRun all = run({"modes"});
  EXPECT_EQ(all.exit_code, 0) << all.err;
  const std::vector<std::string> lines = picexe_test::lines_of(all.out);
  std::vector<std::string> headings;
  for (const std::string& l : lines)
    if (!l.starts_with("  ")) headings.push_back(l.substr(0, l.find(' ')));
  EXPECT_EQ(headings,
            (std::vector<std::string>{"none", "ati", "everex", "trident", "video7", "paradise",
                                      "chips", "et3000", "et4000", "aheada", "aheadb", "oak"}));
  EXPECT_NE(all.out.find(everex.out), std::string::npos);
  EXPECT_NE(all.out.find("none (no super-VGA chipset)\n  320x200x256   13h\nati (ATI)\n"),
            std::string::npos);
  EXPECT_NE(all.out.find("  720x540x256   68h\n"), std::string::npos);  // Video Seven
  EXPECT_NE(all.out.find("  1024x768x256  38h\n"), std::string::npos);  // ET4000
  EXPECT_NE(all.out.find("  1024x768x256  38h  not built: the Tseng Labs ET3000's"),
            std::string::npos);

  const picexe_test::ToolRun unknown = run({"modes", "--chipset", "s3"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_NE(unknown.err.find("--chipset s3 is not a chipset picexe knows; give one of none, ati"),
            std::string::npos)
      << unknown.err;
}

}  // namespace

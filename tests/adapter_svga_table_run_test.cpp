// The table of super-VGA cases that the real stub runs under DOSBox, run on the emulated
// PC: each DOSBox machine taken as the emulated card of the same chip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/extract.h"
#include "builder/file_report.h"
#include "builder/mode_registers.h"
#include "builder/screen_view.h"
#include "emupc/bios/bios_data.h"
#include "emupc/vga/core.h"
#include "emupc/vga/render.h"
#include "testing/fixtures.h"
#include "tests/support/screen_compare.h"
#include "tests/support/svga_cases.h"
#include "tests/support/viewer_run.h"
#include "viewer_host/run_viewer.h"

namespace svga {
void PrintTo(const SvgaCase& c, std::ostream* os) { *os << c.name; }
}  // namespace svga

namespace {

using emupc::ChipsetKind;

// The emulated card for a DOSBox machine name. DOSBox's S3 machine has no chip the
// viewer knows: a plain VGA is the same to it.
emupc::MachineConfig machine_for(const std::string& name) {
  emupc::MachineConfig m;
  m.adapter = emupc::AdapterKind::vga;
  if (name == "svga_et4000") {
    m.chipset = ChipsetKind::et4000;
    m.video_memory_kb = 1024;
  } else if (name == "svga_paradise") {
    m.chipset = ChipsetKind::paradise;
    m.video_memory_kb = 512;
  }
  return m;
}

// The cases whose outcome is the emulated chip's too: those that record what DOSBox
// does where it differs from the real chip are left to DOSBox.
std::vector<svga::SvgaCase> emulated_cases() {
  std::vector<svga::SvgaCase> cases;
  for (const svga::SvgaCase& c : svga::svga_cases())
    if (!c.dosbox_differs) cases.push_back(c);
  return cases;
}

class SvgaTable : public testing::TestWithParam<svga::SvgaCase> {};

TEST_P(SvgaTable, ShowsOrRefusesAsOnTheRealStub) {
  const svga::SvgaCase& c = GetParam();
  const svga::Bytes exe = svga::picture_file(c.picture);
  host::ViewerRunOptions options;
  options.machine = machine_for(c.machine);
  options.guard_beyond_image = true;
  if (c.outcome == svga::Outcome::shown) options.machine.resident.mode = emupc::ResidentMode::quiet;
  const host::ViewerRun run = host::run_viewer(exe, options);
  EXPECT_EQ(int(testing_support::state_after(run).adapter.chipset_id), int(c.present_id));

  if (c.outcome == svga::Outcome::unsupported) {
    EXPECT_EQ(run.exit_code, 255);
    EXPECT_EQ(run.stderr_bytes, "\r\nUnsupported video mode.\r\n");
    EXPECT_TRUE(run.trace.interrupts(0x10, 0x00).empty()) << "a mode was set";
    return;
  }
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation << run.stderr_bytes;
  EXPECT_EQ(run.machine->read8(emupc::bda::segment, emupc::bda::video_mode), c.shown_mode);

  // The whole picture as extract shows it.
  const builder::ExtractedPicture want = builder::extract_picture(exe, builder::inspect(exe));
  const emupc::RgbImage shown = emupc::render_screen(*run.machine->vga());
  ASSERT_EQ(shown.width, unsigned(c.picture.width));
  ASSERT_GE(shown.height, unsigned(c.picture.height));
  const screen_test::Comparison cmp = screen_test::compare(
      shown, want.shown, builder::dac_colour(builder::ega_colours_dac_table(), 0));
  EXPECT_EQ(cmp.wrong, 0u);
  EXPECT_GT(cmp.lit, 0u);
}

INSTANTIATE_TEST_SUITE_P(DosboxMachines, SvgaTable, testing::ValuesIn(emulated_cases()),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace

// set_picture_mode on the emulated PC: blanking, clearing and the BIOS mode set in
// their order, the colours the adapter reports for the mode, and the early palette save
// of a line-coded picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "display/mode.h"
#include "driver/program_end.h"
#include "emupc/bios/bios_data.h"
#include "emupc/vga/core.h"
#include "tests/support/display_runs.h"
#include "tests/support/planar.h"

namespace {

using namespace display_test;

// Screen off on a VGA: the clocking mode read back and written with bit 5 set.
std::vector<std::string> screen_off_steps(uint8_t clocking) {
  char text[32];
  std::snprintf(text, sizeof text, "out16 3C4 %02X01", clocking | 0x20);
  return {"out8 3C4 01", "in8 3C5", text};
}

TEST(SetPictureMode, VgaBlanksClearsSetsTheModeAndReportsItsColours) {
  bool blanked = false, screen_off_after = false;
  const host::ViewerRun run = run_on(shipped_picture(0x10), on(AdapterKind::vga), [&] {
    set_picture_mode(0x10);
    const emupc::VgaCore& vga = *host::bound_machine().vga();
    blanked = !vga.attribute().palette_address_source();
    screen_off_after = vga.sequencer().screen_off();
  });
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
  EXPECT_TRUE(blanked);
  EXPECT_TRUE(screen_off_after);

  // Dark from the start of a retrace on.
  std::vector<std::string> want = {"wait retrace", "out8 3C0 00", "out16 3C4 0F02"};
  const std::vector<std::string> got = steps(run.trace);
  // The clocking mode of the operator's text mode, then of mode 10h, as the BIOS set them.
  ASSERT_GT(got.size(), 10u);
  const uint8_t text_clocking = uint8_t(std::stoul(got[5].substr(10, 2), nullptr, 16) & ~0x20);
  for (const std::string& s : screen_off_steps(text_clocking)) want.push_back(s);
  want.push_back("int10 1201 BL=31");
  want.push_back("int10 0010");
  const uint8_t mode_clocking = uint8_t(std::stoul(got[10].substr(10, 2), nullptr, 16) & ~0x20);
  for (const std::string& s : screen_off_steps(mode_clocking)) want.push_back(s);
  want.push_back("int10 1B00");
  want.push_back("out8 3C0 00");
  want.push_back("int10 1200 BL=31");
  EXPECT_EQ(got, want);

  const ViewerState st = testing_support::state_after(run);
  EXPECT_EQ(st.display.colours_in_mode, 16);
  EXPECT_EQ(st.display.palette_save_disabled, 0) << "a planar picture saves in show_picture";
  EXPECT_EQ(run.machine->memory().read8(emupc::bda::linear + emupc::bda::video_mode), 0x10);
}

// An EGA has no screen-off bit and no state query: colours_in_mode keeps FFFFh, while the
// default-palette-loading calls are made all the same.
TEST(SetPictureMode, EgaHasNoScreenOffAndNoColourReport) {
  const host::ViewerRun run =
      run_on(shipped_picture(0x10), on(AdapterKind::ega_colour), [] { set_picture_mode(0x10); });
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
  const std::vector<std::string> want = {"wait retrace",     "out8 3C0 00", "out16 3C4 0F02",
                                         "int10 1201 BL=31", "int10 0010",  "out8 3C0 00",
                                         "int10 1200 BL=31"};
  EXPECT_EQ(steps(run.trace), want);
  EXPECT_EQ(testing_support::state_after(run).display.colours_in_mode, 0xFFFF);
}

TEST(SetPictureMode, VgaReportsTwoColoursForMode11) {
  const host::ViewerRun run =
      run_on(shipped_picture(0x12), on(AdapterKind::vga), [] { set_picture_mode(0x11); });
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
  EXPECT_EQ(testing_support::state_after(run).display.colours_in_mode, 2);
}

// A line-coded picture: the operator's palette saved into the work buffer and the DAC
// blacked out before the mode set, which goes through the chipset's own call; the save
// is then disabled for the rest of the run.
TEST(SetPictureMode, LineCodedSavesFirstAndUsesTheChipsetCall) {
  struct Case {
    uint8_t chipset;
    uint16_t ax;  // the mode call's AX; BL holds the mode where the chipset has a call
    bool mode_in_bl;
  };
  const Case cases[] = {
      {0, 0x0062, false}, {2, 0x0070, true}, {3, 0x0062, false}, {4, 0x6F05, true}};
  for (const Case& c : cases) {
    builder::PayloadParts parts =
        planar_test::stream_parts(0x62, format::line_coded_mark, {Bytes(64, 0)});
    parts.header.set_width(640);
    const Bytes exe = planar_test::picture(parts);
    const uint8_t chipset = c.chipset;
    const host::ViewerRun run = run_on(exe, on(AdapterKind::vga), [chipset] {
      ViewerState& st = state();
      st.adapter.chipset_id = chipset;
      host::bound_machine().vga()->dac().set_colour(1, {0x01, 0x22, 0x3F});
      setup_work_buffer();
      set_picture_mode(0x62);
    });
    ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
    const std::vector<std::string> got = steps(run.trace);
    const auto at = [&](const std::string& s) {
      return std::find(got.begin(), got.end(), s) - got.begin();
    };
    const std::vector<TraceEvent> video = run.trace.interrupts(0x10);
    auto mode_call = std::find_if(video.begin(), video.end(), [&](const TraceEvent& e) {
      return e.in.ax == c.ax && (!c.mode_in_bl || e.in.bl == 0x62);
    });
    ASSERT_NE(mode_call, video.end()) << int(c.chipset);
    char mode_text[32];
    std::snprintf(mode_text, sizeof mode_text, "int10 %04X", c.ax);
    EXPECT_LT(at("out8 3C7 00"), at("int10 1012 BL=00")) << "saved before the DAC is zeroed";
    EXPECT_LT(at("int10 1012 BL=00"), at(mode_text)) << "zeroed before the mode set";
    EXPECT_LT(at(mode_text), std::ptrdiff_t(got.size()));
    EXPECT_LT(at("int10 1201 BL=31"), at("out8 3C7 00"));
    const std::vector<TraceEvent> zero = run.trace.interrupts(0x10, 0x10);
    ASSERT_FALSE(zero.empty());
    EXPECT_EQ(zero[0].in.bx, 0);
    EXPECT_EQ(zero[0].in.cx, 256);
    const ViewerState st = testing_support::state_after(run);
    EXPECT_EQ(st.display.palette_save_disabled, 1);
    // The operator's colour 1 is in the record; the DAC itself is black now (the
    // emulated BIOS knows no mode 62h, so nothing loaded it again).
    Bytes record(785);
    run.machine->memory().far_read(st.driver.work_segment, 0, record);
    EXPECT_EQ(Bytes(record.begin() + 20, record.begin() + 23), (Bytes{0x01, 0x22, 0x3F}));
    EXPECT_EQ(run.machine->vga()->dac().colour(1), emupc::DacColour{});
  }
}

}  // namespace

// A super-VGA BIOS that answers as its chipset but does not set the picture's mode (its
// card has too little memory for it here, as DOSBox-X's ATI machines have no mode 62h):
// the viewer gives the operator's screen back and ends with "Unsupported video mode.",
// through the standard mode set and through a chipset's own call alike. With enough
// memory the same picture is shown.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "emupc/bios/bios_data.h"
#include "emupc/machine.h"
#include "emupc/vga/core.h"
#include "emupc/vga/dac.h"
#include "tests/support/svga_cases.h"
#include "tests/support/viewer_run.h"
#include "viewer_host/run_viewer.h"

namespace {

namespace id = format::chipset;
using emupc::ChipsetKind;
using emupc::Machine;

struct RefusedCase {
  const char* name;
  ChipsetKind kind;
  uint8_t id;
  svga::LinePicture picture;  // 640x480 in 256 colours: 300K, more than 256K
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

const RefusedCase refused_cases[] = {
    {"Ati_standard_mode_set", ChipsetKind::ati, id::ati, {640, 480, true, id::ati, 0x62}},
    {"Video_Seven_own_call",
     ChipsetKind::video_seven,
     id::video_seven,
     {640, 480, true, id::video_seven, 0x67}},
};

host::ViewerRunOptions card(ChipsetKind kind, uint16_t memory_kb) {
  host::ViewerRunOptions options;
  options.machine.chipset = kind;
  options.machine.video_memory_kb = memory_kb;
  options.guard_beyond_image = true;
  return options;
}

class RefusedModeSet : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedModeSet, GivesTheScreenBackAndEndsWithUnsupportedVideoMode) {
  const RefusedCase& c = GetParam();
  const svga::Bytes exe = svga::picture_file(c.picture);
  const host::ViewerRun run = host::run_viewer(exe, card(c.kind, 256));
  EXPECT_EQ(int(testing_support::state_after(run).adapter.chipset_id), int(c.id));
  EXPECT_EQ(run.exit_code, 255) << run.guard_violation;
  EXPECT_EQ(run.stderr_bytes, "\r\nUnsupported video mode.\r\n");

  // The operator's text mode again, its colours in the DAC and the display on.
  Machine& m = *run.machine;
  EXPECT_EQ(m.memory().read8(emupc::bda::linear + emupc::bda::video_mode), 0x03);
  const Machine fresh(card(c.kind, 256).machine);
  for (unsigned i = 0; i < 256; ++i)
    ASSERT_EQ(m.vga()->dac().colour(i), fresh.vga()->dac().colour(i)) << "DAC colour " << i;
  EXPECT_FALSE(m.vga()->svga_mode().has_value());
  EXPECT_EQ(m.vga()->sequencer().peek(0x01) & 0x20, 0) << "the screen is on";

  // The same file on the card with the memory for the mode is shown.
  host::ViewerRunOptions enough = card(c.kind, 512);
  enough.machine.resident.mode = emupc::ResidentMode::quiet;
  const host::ViewerRun shown = host::run_viewer(exe, enough);
  EXPECT_EQ(shown.exit_code, 0) << shown.stderr_bytes;
  EXPECT_EQ(shown.machine->memory().read8(emupc::bda::linear + emupc::bda::video_mode),
            c.picture.captured_mode);
}

INSTANTIATE_TEST_SUITE_P(Chipsets, RefusedModeSet, testing::ValuesIn(refused_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace

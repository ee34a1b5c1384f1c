// Adapter detection on the emulated PC: what it finds and keeps, and in which order it
// asks the BIOS; then the display requirements of the picture, refused in their order.
#include <gtest/gtest.h>

#include "builder/picture_file.h"
#include "driver/driver.h"
#include "tests/support/viewer_run.h"
#include "tests/support/whole_run_cases.h"

using emupc::AdapterKind;
using emupc::TraceEvent;
using testing_support::small_picture;
using testing_support::state_after;

namespace {

struct DetectionCase {
  const char* name;
  AdapterKind adapter;
  uint8_t start_mode;
  uint16_t cursor_shape;
  uint8_t attribute;
  uint8_t picture_mode;  // one the adapter accepts, so the run gets past the checks
  // What the detection keeps.
  uint16_t crtc_port;
  uint16_t status_port;
  uint8_t is_vga;
  uint8_t saved_mode;
};

void PrintTo(const DetectionCase& c, std::ostream* os) { *os << c.name; }

class Detection : public testing::TestWithParam<DetectionCase> {};

TEST_P(Detection, KeepsAdapterFactsAndOperatorScreen) {
  const DetectionCase& c = GetParam();
  host::ViewerRunOptions options;
  options.machine.adapter = c.adapter;
  options.machine.start_mode = c.start_mode;
  options.machine.cursor_shape = c.cursor_shape;
  options.machine.screen_attribute = c.attribute;
  options.load.tail = emupc::command_tail("/T1");  // the picture stays one second
  const host::ViewerRun run =
      host::run_viewer(builder::wrap_payload(cases::small_payload(c.picture_mode, false)), options);
  ASSERT_EQ(run.exit_code, 0) << run.stderr_bytes;

  const ViewerState st = state_after(run);
  EXPECT_EQ(st.adapter.screen_rows, 24);
  EXPECT_EQ(st.adapter.crtc_port, c.crtc_port);
  EXPECT_EQ(st.adapter.status_port, c.status_port);
  EXPECT_EQ(st.adapter.is_vga, c.is_vga);
  EXPECT_EQ(st.adapter.saved_mode, c.saved_mode);
  EXPECT_EQ(st.adapter.saved_cursor_shape, c.cursor_shape);
  EXPECT_EQ(st.adapter.saved_attribute, c.attribute);

  // The BIOS is asked in a fixed order, before the mode set; the page of the video
  // state query is the one the character and cursor queries name.
  std::vector<TraceEvent> video = run.trace.interrupts(0x10);
  ASSERT_GE(video.size(), 6u);
  EXPECT_EQ(video[5].in.ax, 0x1201);  // default palette loading off, for the mode set
  EXPECT_EQ(video[0].in.ax, 0x1130);
  EXPECT_EQ(video[0].in.bh, 0);
  EXPECT_EQ(video[0].in.dl, 0);
  EXPECT_EQ(video[1].in.ax, 0x1B00);
  EXPECT_EQ(video[1].in.bx, 0);
  EXPECT_EQ(video[2].in.ah, 0x0F);
  EXPECT_EQ(video[3].in.ah, 0x08);
  EXPECT_EQ(video[3].in.bh, video[2].out.bh);
  EXPECT_EQ(video[4].in.ah, 0x03);
  EXPECT_EQ(video[4].in.bh, video[2].out.bh);
}

const DetectionCase detection_cases[] = {
    {"VgaStartedWithBit7", AdapterKind::vga, 0x83, 0x0D0E, 0x1E, 0x12, 0x3D4, 0x3DA, 1, 0x03},
    {"VgaMode3", AdapterKind::vga, 0x03, 0x0607, 0x07, 0x12, 0x3D4, 0x3DA, 1, 0x03},
    {"EgaColour", AdapterKind::ega_colour, 0x03, 0x0607, 0x17, 0x10, 0x3D4, 0x3DA, 0, 0x03},
    {"EgaMonochrome", AdapterKind::ega_mono, 0x07, 0x0B0C, 0x70, 0x0F, 0x3B4, 0x3BA, 0, 0x07},
};

INSTANTIATE_TEST_SUITE_P(Adapters, Detection, testing::ValuesIn(detection_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

// Without an EGA BIOS the font query is the only call: its unchanged DL refuses.
TEST(Detection, StopsAtFontQueryWithoutEgaBios) {
  host::ViewerRunOptions options;
  options.machine.adapter = AdapterKind::cga;
  const host::ViewerRun run =
      host::run_viewer(builder::wrap_payload(cases::small_payload(0x10, false)), options);
  const std::vector<TraceEvent> video = run.trace.interrupts(0x10);
  ASSERT_EQ(video.size(), 1u);
  EXPECT_EQ(video[0].out.dl, 0);
  EXPECT_EQ(state_after(run).adapter.screen_rows, 0);
  EXPECT_EQ(state_after(run).adapter.crtc_port, 0);  // refused before the data area was read
}

// The EGA information byte at 0040:0087 as the program finds it.
enum class EgaInfo : uint8_t {
  as_set,    // as the BIOS's mode set left it
  inactive,  // bit 3 set: another adapter is the active display
  zero,      // 0, while the BIOS still answers the font query
};

// Refusals that DOSBox cannot show: adapters and displays it does not offer.
struct AdapterCase {
  const char* name;
  AdapterKind adapter;
  uint8_t mode_byte;
  bool colours_256;
  EgaInfo ega_info;
  int exit_code;
  const char* message;
};

void PrintTo(const AdapterCase& c, std::ostream* os) { *os << c.name; }

class Requirements : public testing::TestWithParam<AdapterCase> {};

TEST_P(Requirements, RefuseInTheirOrder) {
  const AdapterCase& c = GetParam();
  host::ViewerRunOptions options;
  options.machine.adapter = c.adapter;
  options.load.tail = emupc::command_tail("/T1");  // a shown picture stays one second
  options.guard_beyond_image = true;
  const EgaInfo info = c.ega_info;
  const host::ViewerRun run = host::run_with_entry(
      small_picture(c.mode_byte, c.colours_256), options, [info](uint16_t psp) {
        emupc::Memory& mem = host::bound_machine().memory();
        if (info == EgaInfo::inactive) mem.write8(0x487, uint8_t(mem.read8(0x487) | 0x08));
        if (info == EgaInfo::zero) mem.write8(0x487, 0x00);
        viewer_main(psp);
      });
  ASSERT_TRUE(run.exit_code.has_value()) << run.guard_violation;
  EXPECT_EQ(*run.exit_code, c.exit_code);
  EXPECT_EQ(run.stderr_bytes, c.message);
  if (c.ega_info == EgaInfo::zero) {
    const std::vector<TraceEvent> fonts = run.trace.interrupts(0x10, 0x11);
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_EQ(fonts[0].out.dl, 24) << "the refusal is the information byte's";
  }
}

#define REFUSED(text) 255, "\r\n" text "\r\n"
const AdapterCase adapter_cases[] = {
    {"NoAdapter", AdapterKind::none, 0x10, false, EgaInfo::as_set, REFUSED("EGA required.")},
    {"Mda", AdapterKind::mda, 0x0F, false, EgaInfo::as_set, REFUSED("EGA required.")},
    {"EgaNotActive", AdapterKind::ega_colour, 0x10, false, EgaInfo::inactive,
     REFUSED("EGA required.")},
    {"VgaNotActive", AdapterKind::vga, 0x12, false, EgaInfo::inactive, REFUSED("EGA required.")},
    // The font query answers 24, yet an information byte of 0 is no EGA.
    {"EgaInfoByteZero", AdapterKind::ega_colour, 0x10, false, EgaInfo::zero,
     REFUSED("EGA required.")},
    {"VgaInfoByteZero", AdapterKind::vga, 0x12, false, EgaInfo::zero, REFUSED("EGA required.")},
    {"MonoEgaMode10", AdapterKind::ega_mono, 0x90, false, EgaInfo::as_set,
     REFUSED("Color mode required.")},
    {"MonoEgaMode12ColourBeforeVga", AdapterKind::ega_mono, 0x92, false, EgaInfo::as_set,
     REFUSED("Color mode required.")},
    {"MonoEgaMode0F", AdapterKind::ega_mono, 0x8F, false, EgaInfo::as_set, 0, ""},
    {"EgaMode10", AdapterKind::ega_colour, 0x90, false, EgaInfo::as_set, 0, ""},
    {"EgaMode0D", AdapterKind::ega_colour, 0x0D, false, EgaInfo::as_set, 0, ""},
    {"VgaMode13With256Block", AdapterKind::vga, 0x93, true, EgaInfo::as_set, 0, ""},
    {"VgaMode12", AdapterKind::vga, 0x92, false, EgaInfo::as_set, 0, ""},
    // Without bit 7 the register block copy stays zero: no 256-colour bit to refuse.
    {"EgaMode10NoBlock", AdapterKind::ega_colour, 0x10, true, EgaInfo::as_set, 0, ""},
};
#undef REFUSED

INSTANTIATE_TEST_SUITE_P(AdaptersAndModes, Requirements, testing::ValuesIn(adapter_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace

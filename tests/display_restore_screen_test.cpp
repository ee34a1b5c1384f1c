// The screen restoration at the end of a shown picture, on the emulated PC: the
// operator's mode, palette, cursor shape and an empty screen in the saved
// attribute.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "display/mode.h"
#include "display/palette.h"
#include "display/restore.h"
#include "driver/plane_dispatch.h"
#include "driver/resident.h"
#include "emupc/bios/bios_data.h"
#include "tests/support/display_runs.h"

namespace {

using namespace display_test;

// --- The screen restoration
// --------------------------------------------------------------

struct RestoreRun {
  host::ViewerRun run;
  size_t from = 0;  // where restore_screen began in the trace
  std::array<emupc::DacColour, 256> operator_dac{};
  std::array<uint8_t, 17> operator_attribute{};
  uint8_t rows_at_start = 0;         // screen_rows as the detection found it
  bool plane_3_had_picture = false;  // the picture's bytes in plane 3 before the restore
};

// A whole showing of a picture in the emulated PC, then the restoration. With a font
// height, the operator's text screen had a ROM font of that height loaded (50 rows of
// 8x8 on a VGA, 43 on an EGA).
RestoreRun show_and_restore(AdapterKind adapter, bool operator_colours,
                            std::optional<uint8_t> font_height = std::nullopt) {
  RestoreRun r;
  host::ViewerRunOptions options = on(adapter);
  options.machine.start_mode = 0x83;  // memory kept by the operator's last mode set
  options.machine.text_font_height = font_height;
  options.machine.cursor_shape = 0x0D0E;
  options.machine.screen_attribute = 0x1E;
  options.machine.screen_lines = {"C:\\>PICTURE", "some text that will be gone"};
  r.run = host::run_with_entry(shipped_picture(0x10), options, [&](uint16_t psp) {
    emupc::Machine& m = host::bound_machine();
    state().driver.psp_segment = psp;
    detect_adapter();
    r.rows_at_start = state().adapter.screen_rows;
    if (operator_colours) set_operator_colours();
    for (unsigned c = 0; c < 256; ++c) r.operator_dac[c] = m.vga()->dac().colour(c);
    for (uint8_t i = 0; i < 17; ++i)
      r.operator_attribute[i] = m.vga()->attribute().peek(i < 16 ? i : 0x11);
    load_picture_header(!buffer_mode());
    set_picture_mode(picture_mode());
    decode_planes();
    show_picture(palette_notice);
    for (uint32_t i = 0; i < 0x10000 && !r.plane_3_had_picture; ++i)
      r.plane_3_had_picture = m.vga()->memory().peek(3, i) != 0;
    r.from = m.trace().size();
    restore_screen();
    end_program();
  });
  return r;
}

void expect_empty_text_screen(const emupc::Machine& m, uint8_t attribute) {
  for (uint32_t cell = 0; cell < 80 * 25; ++cell) {
    const uint16_t w = m.memory().read16(0xB8000 + 2 * cell);
    ASSERT_EQ(w, uint16_t(attribute << 8 | 0x20)) << "cell " << cell;
  }
}

TEST(RestoreScreen, VgaGivesBackModePaletteCursorAndAnEmptyScreen) {
  const RestoreRun r = show_and_restore(AdapterKind::vga, true);
  ASSERT_EQ(r.run.exit_code, 0) << r.run.guard_violation;
  const emupc::Machine& m = *r.run.machine;
  const emupc::VgaCore& vga = *m.vga();

  EXPECT_EQ(m.memory().read8(emupc::bda::linear + emupc::bda::video_mode), 0x03);
  EXPECT_EQ(m.memory().read8(emupc::bda::linear + emupc::bda::ega_info) & 0x80, 0)
      << "set without bit 7: the BIOS cleared memory";
  EXPECT_EQ(m.memory().read16(emupc::bda::linear + emupc::bda::cursor_shape), 0x0D0E);
  expect_empty_text_screen(m, 0x1E);
  for (unsigned c = 0; c < 256; ++c) EXPECT_EQ(vga.dac().colour(c), r.operator_dac[c]) << c;
  for (uint8_t i = 0; i < 16; ++i)
    EXPECT_EQ(vga.attribute().peek(i), r.operator_attribute[i] & 0x3F);
  EXPECT_EQ(vga.attribute().overscan(), r.operator_attribute[16]);
  EXPECT_TRUE(vga.attribute().palette_address_source());
  EXPECT_FALSE(vga.sequencer().screen_off());

  const std::vector<std::string> got = steps(r.run.trace, r.from);
  // Each step that changes what the screen shows begins at the start of a retrace.
  std::vector<std::string> head = {
      "wait retrace",     "out8 3C0 00",  "out16 3C4 0F02", "wait retrace",    "int10 1201 BL=31",
      "int10 1012 BL=00", "wait retrace", "out8 3C0 00",    "int10 0003",      "wait retrace",
      "out8 3C0 00",      "wait retrace", "out8 3C0 00",    "int10 1201 BL=36"};
  ASSERT_GE(got.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + std::ptrdiff_t(head.size())), head);
  const std::vector<std::string> tail = {"int10 1200 BL=36", "out8 3C0 00",  "int10 1200 BL=31",
                                         "int10 1130 BL=00", "int10 0F00",   "int10 0100",
                                         "int10 0600",       "wait retrace", "out8 3C0 20"};
  EXPECT_EQ(std::vector<std::string>(got.end() - std::ptrdiff_t(tail.size()), got.end()), tail);

  const std::vector<TraceEvent> video = r.run.trace.interrupts(0x10);
  const TraceEvent& scroll = video.back();
  EXPECT_EQ(scroll.in.ax, 0x0600);
  EXPECT_EQ(scroll.in.bh, 0x1E);
  EXPECT_EQ(scroll.in.cx, 0x0000);
  EXPECT_EQ(scroll.in.dx, 0x184F) << "rows 0-24, columns 0-79";
  EXPECT_EQ(video[video.size() - 2].in.cx, 0x0D0E);
}

// An EGA: the same, but the palette is the BIOS's own for the mode.
TEST(RestoreScreen, EgaComesBackInTheBiosPalette) {
  const RestoreRun r = show_and_restore(AdapterKind::ega_colour, false);
  ASSERT_EQ(r.run.exit_code, 0) << r.run.guard_violation;
  const emupc::Machine& m = *r.run.machine;
  EXPECT_EQ(m.memory().read8(emupc::bda::linear + emupc::bda::video_mode), 0x03);
  EXPECT_EQ(m.memory().read16(emupc::bda::linear + emupc::bda::cursor_shape), 0x0D0E);
  expect_empty_text_screen(m, 0x1E);
  for (uint8_t i = 0; i < 16; ++i)
    EXPECT_EQ(m.vga()->attribute().peek(i), r.operator_attribute[i]) << "BIOS default, " << int(i);
  const std::vector<std::string> got = steps(r.run.trace, r.from);
  for (const std::string& s : got) {
    EXPECT_NE(s.substr(0, 8), "out8 3C9") << "no DAC on an EGA";
    EXPECT_NE(s, "int10 1201 BL=36");
  }
  EXPECT_EQ(got.back(), "out8 3C0 20");
}
// The mode set of a text mode writes only the two planes that hold characters and
// attributes, and the font into part of plane 2: the restoration's clear of the window
// through all four planes is what leaves no byte of the picture behind.
TEST(RestoreScreen, LeavesNoPictureByteInAnyPlane) {
  for (const AdapterKind adapter : {AdapterKind::vga, AdapterKind::ega_colour}) {
    const RestoreRun r = show_and_restore(adapter, false);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.guard_violation;
    ASSERT_TRUE(r.plane_3_had_picture) << "the picture has bytes in plane 3";
    const emupc::VgaMemory& memory = r.run.machine->vga()->memory();
    constexpr uint32_t font_bytes = 256 * 32;  // font block 0 of plane 2
    size_t stale = 0;
    for (uint32_t i = 0; i < 0x10000; ++i) {
      if (memory.peek(3, i) != 0) ++stale;
      if (i >= font_bytes && memory.peek(2, i) != 0) ++stale;
    }
    EXPECT_EQ(stale, 0u) << emupc::adapter_name(adapter);
  }
}

// A start with a font of another height: the clear covers the rows of the mode just
// set, which the BIOS reports after it, not those found at start. Each font query goes
// in with DL = 0, the answer of a BIOS without the function.
TEST(RestoreScreen, ClearsTheRowsOfTheRestoredModeAfterAStartWithAnotherFont) {
  const struct {
    AdapterKind adapter;
    uint8_t rows_at_start;  // rows minus one with the 8x8 font
  } cases[] = {{AdapterKind::vga, 49}, {AdapterKind::ega_colour, 42}};
  for (const auto& c : cases) {
    SCOPED_TRACE(emupc::adapter_name(c.adapter));
    const RestoreRun r = show_and_restore(c.adapter, false, 8);
    ASSERT_EQ(r.run.exit_code, 0) << r.run.guard_violation;
    EXPECT_EQ(r.rows_at_start, c.rows_at_start);
    const std::vector<TraceEvent> fonts = r.run.trace.interrupts(0x10, 0x11);
    ASSERT_EQ(fonts.size(), 2u) << "the detection's query and the restoration's";
    for (const TraceEvent& e : fonts) {
      EXPECT_EQ(e.in.ax, 0x1130);
      EXPECT_EQ(e.in.dl, 0x00);
    }
    EXPECT_EQ(fonts[1].out.dl, 24);
    EXPECT_EQ(testing_support::state_after(r.run).adapter.screen_rows, 24);
    const std::vector<TraceEvent> video = r.run.trace.interrupts(0x10);
    EXPECT_EQ(video.back().in.ax, 0x0600);
    EXPECT_EQ(video.back().in.dx, 0x184F) << "rows 0-24, columns 0-79";
    expect_empty_text_screen(*r.run.machine, 0x1E);
  }
}

}  // namespace

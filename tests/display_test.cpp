// Mode setting, palettes, the register block and the screen restoration on the
// emulated PC: the order of the register traffic in the trace, and the adapter's state
// as the routines leave it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "adapter/adapter.h"
#include "builder/fixtures.h"
#include "builder/planar.h"
#include "display/mode.h"
#include "display/palette.h"
#include "display/register_block.h"
#include "display/screen_control.h"
#include "driver/driver.h"
#include "driver/plane_dispatch.h"
#include "driver/program_end.h"
#include "driver/resident.h"
#include "emupc/bios_data.h"
#include "emupc/vga_core.h"
#include "payload/picture_header.h"
#include "tests/support/display_runs.h"
#include "tests/support/planar.h"

namespace {

using namespace display_test;

// --- The primitives ------------------------------------------------------------------

// The DAC groups wait for a retrace to be in progress, not for one to begin: inside a
// retrace they wait not at all, where the start of the next one is a frame away.
TEST(Primitives, WaitInRetraceReturnsAtOnceInsideARetrace) {
  std::vector<size_t> reads;  // status reads of each wait
  std::vector<emupc::Nanoseconds> took;
  const host::ViewerRun run = run_on(shipped_picture(0x12), on(AdapterKind::vga), [&] {
    emupc::Machine& m = host::bound_machine();
    const Port status = port(state().adapter.status_port);
    auto measure = [&](const std::function<void()>& wait) {
      const size_t before = m.trace().size();
      const emupc::Nanoseconds t = m.clock().now();
      wait();
      reads.push_back(m.trace().size() - before);
      took.push_back(m.clock().now() - t);
    };
    while (!(port_in8(status) & 0x08)) {
    }
    measure(wait_in_retrace);
    measure(wait_retrace_start);
    measure(wait_in_retrace);
  });
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0], 1u) << "one read that finds the retrace in progress";
  EXPECT_GT(took[1], 10'000'000u) << "the rest of the retrace and a whole frame";
  EXPECT_EQ(reads[2], 1u) << "wait_retrace_start returned at the start of a retrace";
}

// The first wait of wait_retrace_start sees the retrace in progress end, the second
// sees the next one begin; then the display is blanked and enabled through 3C0h.
TEST(Primitives, BlankAndEnableAtTheStartOfARetrace) {
  std::vector<uint8_t> status_values;
  bool blank_after = false, shown_after = false;
  const host::ViewerRun run = run_on(shipped_picture(0x12), on(AdapterKind::vga), [&] {
    emupc::Machine& m = host::bound_machine();
    blank_display();
    blank_after = !m.vga()->attribute().palette_address_source();
    const size_t from = m.trace().size();
    enable_display();
    shown_after = m.vga()->attribute().palette_address_source();
    for (size_t i = from; i < m.trace().size(); ++i)
      if (is_status_read(m.trace().events()[i]))
        status_values.push_back(uint8_t(m.trace().events()[i].value));
  });
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
  EXPECT_TRUE(blank_after);
  EXPECT_TRUE(shown_after);
  ASSERT_GE(status_values.size(), 2u);
  EXPECT_TRUE(status_values.back() & 0x08) << "enabled right as the retrace began";
  EXPECT_FALSE(status_values[status_values.size() - 2] & 0x08);
}

TEST(Primitives, ClearVideoMemoryClearsAllPlanes) {
  host::ViewerRunOptions options = on(AdapterKind::vga);
  options.machine.start_mode = 0x12;
  bool all_zero = true;
  const host::ViewerRun run = host::run_with_entry(shipped_picture(0x12), options, [&](uint16_t) {
    emupc::Machine& m = host::bound_machine();
    emupc::VgaMemory& vram = m.vga()->memory();
    for (unsigned p = 0; p < 4; ++p)
      for (uint32_t i = 0; i < 0x10000; i += 7) vram.poke(p, i, uint8_t(0x5A + p));
    m.trace().clear();
    clear_video_memory();
    for (unsigned p = 0; p < 4; ++p)
      for (uint32_t i = 0; i < 0x10000; ++i) all_zero = all_zero && vram.peek(p, i) == 0;
    end_program();
  });
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
  EXPECT_TRUE(all_zero);
  EXPECT_EQ(steps(run.trace), std::vector<std::string>{"out16 3C4 0F02"}) << "all planes first";
}

// --- set_picture_mode --------------------------------------------------------------------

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

  std::vector<std::string> want = {"out8 3C0 00", "out16 3C4 0F02"};
  const std::vector<std::string> got = steps(run.trace);
  // The clocking mode of the operator's text mode, then of mode 10h, as the BIOS set them.
  ASSERT_GT(got.size(), 4u);
  const uint8_t text_clocking = uint8_t(std::stoul(got[4].substr(10, 2), nullptr, 16) & ~0x20);
  for (const std::string& s : screen_off_steps(text_clocking)) want.push_back(s);
  want.push_back("int10 1201 BL=31");
  want.push_back("int10 0010");
  const uint8_t mode_clocking = uint8_t(std::stoul(got[9].substr(10, 2), nullptr, 16) & ~0x20);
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
  const std::vector<std::string> want = {"out8 3C0 00", "out16 3C4 0F02", "int10 1201 BL=31",
                                         "int10 0010",  "out8 3C0 00",    "int10 1200 BL=31"};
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
  const Case cases[] = {{0, 0x0062, false}, {3, 0x0062, false}, {4, 0x6F05, true}};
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

// --- Palettes ----------------------------------------------------------------------------

std::string out8(uint16_t p, uint8_t v) {
  char text[32];
  std::snprintf(text, sizeof text, "out8 %03X %02X", p, v);
  return text;
}

// Index and value pairs through 3C0h, palette registers 00h-0Fh then the overscan.
void attribute_writes(std::vector<std::string>& w, const uint8_t* palette, uint8_t overscan) {
  for (uint8_t i = 0; i < 16; ++i) {
    w.push_back(out8(0x3C0, i));
    w.push_back(out8(0x3C0, palette[i]));
  }
  w.push_back(out8(0x3C0, 0x11));
  w.push_back(out8(0x3C0, overscan));
}

// The attribute controller is always reached with its flip-flop known: every index
// written to 3C0h comes right after a status read, every value right after its index,
// and 3C1h is read right after an index.
void expect_attribute_access_resets_flip_flop(const emupc::Trace& trace, size_t from) {
  enum { other, status, index } previous = other;
  for (size_t i = from; i < trace.events().size(); ++i) {
    const TraceEvent& e = trace.events()[i];
    const bool port_event = e.kind == TraceEvent::Kind::port_in8 ||
                            e.kind == TraceEvent::Kind::port_out8 ||
                            e.kind == TraceEvent::Kind::port_out16;
    if (!port_event) continue;
    if (is_status_read(e)) {
      previous = status;
      continue;
    }
    if (e.kind == TraceEvent::Kind::port_out8 && e.port == 0x3C0) {
      EXPECT_NE(previous, other) << "3C0h written with the flip-flop unknown, event " << i;
      previous = previous == status ? index : other;
      continue;
    }
    if (e.kind == TraceEvent::Kind::port_in8 && e.port == 0x3C1) {
      EXPECT_EQ(previous, index) << "3C1h read without an index, event " << i;
    }
    previous = other;
  }
}

// From the DAC index write on, the port writes (or reads) of `port` come in groups of
// `group`, each begun while a vertical retrace is in progress: the wait in front of a
// group reads input status 1
// until bit 3 shows and then stops (a retrace already in progress ends it at once), and
// no status read falls inside a group.
void expect_groups_in_retrace(const emupc::Trace& trace, size_t from, uint16_t port, bool out,
                              size_t group, size_t total) {
  size_t n = 0;
  bool started = false, in_retrace = false, status_since = false;
  const uint16_t index_port = out ? 0x3C8 : 0x3C7;
  for (size_t i = from; i < trace.events().size() && n < total; ++i) {
    const TraceEvent& e = trace.events()[i];
    if (!started) {
      started = e.kind == TraceEvent::Kind::port_out8 && e.port == index_port;
      continue;
    }
    if (is_status_read(e)) {
      EXPECT_FALSE(in_retrace) << "the wait went on in a retrace, event " << i;
      in_retrace = e.value & 0x08;
      status_since = true;
      continue;
    }
    const bool hit = e.port == port && (out ? e.kind == TraceEvent::Kind::port_out8
                                            : e.kind == TraceEvent::Kind::port_in8);
    if (!hit) {
      if (e.kind != TraceEvent::Kind::note) in_retrace = false;
      continue;
    }
    if (n % group == 0) {
      EXPECT_TRUE(status_since && in_retrace) << "group at byte " << n;
    } else {
      EXPECT_FALSE(status_since) << "a status read inside a group, byte " << n;
    }
    status_since = false;
    in_retrace = false;
    ++n;
  }
  EXPECT_EQ(n, total);
}

builder::PayloadParts colour_test_parts(bool dac_table) {
  const builder::PlanarMode& mode = *builder::find_planar_mode(0x12);
  builder::PictureColours colours = builder::fixture::shipped_colours(0x12);
  // Header values with bits 6 and 7 set: the palette registers take the low six bits,
  // the overscan register all eight. DAC bytes go out as stored, even above 63.
  for (uint8_t i = 0; i < 16; ++i) colours.attribute_palette[i] = uint8_t(0x40 * (i % 4) | i);
  colours.overscan = 0xC7;
  (*colours.dac_table)[5] = 0x7F;
  if (!dac_table) {
    colours.dac_table.reset();
    colours.registers.reset();
  }
  return builder::planar_payload(mode, builder::fixture::pixels_for_mode(mode, false, 2), colours);
}

TEST(ShowPicture, VgaSavesLoadsThePictureColoursAndShowsIt) {
  const builder::PayloadParts parts = colour_test_parts(true);
  const Bytes exe = planar_test::picture(parts);
  size_t from = 0;
  bool shown = false, screen_on = false;
  const host::ViewerRun run = run_on(exe, on(AdapterKind::vga), [&] {
    set_operator_colours();
    set_picture_mode(0x12);
    from = host::bound_machine().trace().size();
    show_picture(palette_notice);
    const emupc::VgaCore& vga = *host::bound_machine().vga();
    shown = vga.attribute().palette_address_source();
    screen_on = !vga.sequencer().screen_off();
  });
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;

  // The save: 17 attribute registers read back, then 768 DAC bytes.
  std::vector<std::string> want = {"out8 3C0 00"};
  for (uint8_t i = 0; i < 16; ++i) {
    want.push_back(out8(0x3C0, i));
    want.push_back("in8 3C1");
  }
  want.push_back("out8 3C0 11");
  want.push_back("in8 3C1");
  want.push_back("out8 3C7 00");
  for (int i = 0; i < 768; ++i) want.push_back("in8 3C9");
  // The picture's colours, after the palette handshake with a resident program.
  want.push_back("out8 3C0 00");
  want.push_back("int16 5356");
  uint8_t palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = parts.header.attribute_palette[i] & 0x3F;
  attribute_writes(want, palette, 0xC7);
  want.push_back("out8 3C0 00");
  want.push_back("int10 1201 BL=36");
  want.push_back("out8 3C8 00");
  for (uint8_t b : *parts.dac_table) want.push_back(out8(0x3C9, b));
  want.push_back("out8 3C8 00");
  want.push_back("int10 1200 BL=36");
  want.push_back("out8 3C0 00");
  want.push_back("out16 3C4 0F02");
  want.push_back("out8 3C0 20");
  EXPECT_EQ(steps(run.trace, from), want);
  expect_attribute_access_resets_flip_flop(run.trace, from);
  expect_groups_in_retrace(run.trace, from, 0x3C9, false, 24, 768);
  expect_groups_in_retrace(run.trace, from, 0x3C9, true, 48, 768);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(screen_on);

  // The record over the stream area: attribute bytes as read, DAC bytes in 6 bits.
  const ViewerState st = testing_support::state_after(run);
  const uint16_t image = run.machine->dos().program()->image_segment;
  Bytes record(785);
  run.machine->memory().far_read(image, uint16_t(st.payload.stream_ptr), record);
  for (uint8_t i = 0; i < 16; ++i) EXPECT_EQ(record[i], 0xC0 | (15 - i)) << int(i);
  EXPECT_EQ(record[16], 0x9A);
  for (unsigned c = 0; c < 256; c += 5)
    EXPECT_EQ(Bytes(record.begin() + 17 + 3 * c, record.begin() + 20 + 3 * c),
              (Bytes{uint8_t(c & 63), 0x3F, uint8_t(c / 5 & 63)}))
        << c;
}

TEST(ShowPicture, WithoutDacTableLoadsAttributesAndTurnsTheScreenOn) {
  const builder::PayloadParts parts = colour_test_parts(false);
  size_t from = 0;
  emupc::DacColour before{}, after{};
  const host::ViewerRun run = run_on(planar_test::picture(parts), on(AdapterKind::vga), [&] {
    set_picture_mode(0x12);
    before = host::bound_machine().vga()->dac().colour(7);
    from = host::bound_machine().trace().size();
    show_picture(palette_notice);
    after = host::bound_machine().vga()->dac().colour(7);
  });
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
  const std::vector<std::string> got = steps(run.trace, from);
  EXPECT_EQ(std::count(got.begin(), got.end(), "in8 3C9"), 768) << "saved all the same";
  EXPECT_EQ(std::count(got.begin(), got.end(), "int10 1201 BL=36"), 0);
  EXPECT_EQ(std::count_if(got.begin(), got.end(),
                          [](const std::string& s) { return s.rfind("out8 3C8", 0) == 0; }),
            0);
  EXPECT_EQ(std::count(got.begin(), got.end(), "int10 1200 BL=36"), 1);
  EXPECT_EQ(before, after);
}

// An EGA: attribute palette and overscan only; no save, no DAC, no refresh control.
TEST(ShowPicture, EgaLoadsOnlyTheAttributePaletteAndOverscan) {
  builder::PayloadParts parts = builder::fixture::shipped_style_parts(
      0x10, builder::fixture::pixels_for_mode(*builder::find_planar_mode(0x10), false, 4));
  parts.header.overscan = 0x81;
  size_t from = 0;
  const host::ViewerRun run = run_on(planar_test::picture(parts), on(AdapterKind::ega_colour), [&] {
    set_picture_mode(0x10);
    from = host::bound_machine().trace().size();
    show_picture(palette_notice);
  });
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
  std::vector<std::string> want = {"out8 3C0 00", "out8 3C0 00", "int16 5356"};
  attribute_writes(want, builder::fixture::attribute_palette_10h.data(), 0x81);
  want.insert(want.end(), {"out8 3C0 00", "out8 3C0 00", "out16 3C4 0F02", "out8 3C0 20"});
  EXPECT_EQ(steps(run.trace, from), want);
  const emupc::VgaAttributeController& attr = run.machine->vga()->attribute();
  for (uint8_t i = 0; i < 16; ++i)
    EXPECT_EQ(attr.peek(i), builder::fixture::attribute_palette_10h[i]) << int(i);
  EXPECT_EQ(attr.overscan(), 0x81);
}

// The save is one-shot: once a line-coded picture saved early, show_picture reads nothing.
TEST(SavePalette, DoesNothingOnceDisabled) {
  size_t from = 0;
  const host::ViewerRun run = run_on(shipped_picture(0x12), on(AdapterKind::vga), [&] {
    set_picture_mode(0x12);
    state().display.palette_save_disabled = 1;
    from = host::bound_machine().trace().size();
    save_palette();
  });
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
  EXPECT_TRUE(steps(run.trace, from).empty());
}

// Restoring: the record's attribute bytes ANDed with 3Fh, its overscan and DAC bytes as
// stored, DAC groups of eight colours in retraces, video refresh off around them.
TEST(RestorePalette, WritesTheRecordBackWithItsMasks) {
  const Bytes exe = shipped_picture(0x12);
  Bytes record(785);
  for (size_t i = 0; i < record.size(); ++i) record[i] = uint8_t(i < 17 ? 0xC0 | i : i % 64);
  record[16] = 0xA5;
  size_t from = 0;
  const host::ViewerRun run = run_on(exe, on(AdapterKind::vga), [&] {
    emupc::Machine& m = host::bound_machine();
    m.memory().far_write(m.dos().program()->image_segment, uint16_t(state().payload.stream_ptr),
                         record);
    from = m.trace().size();
    restore_palette();
  });
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
  std::vector<std::string> want = {"out8 3C0 00", "int10 1201 BL=36"};
  uint8_t palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = record[size_t(i)] & 0x3F;
  attribute_writes(want, palette, 0xA5);
  want.push_back("out8 3C0 00");
  want.push_back("out8 3C8 00");
  for (size_t i = 17; i < record.size(); ++i) want.push_back(out8(0x3C9, record[i]));
  want.push_back("int10 1200 BL=36");
  EXPECT_EQ(steps(run.trace, from), want);
  expect_attribute_access_resets_flip_flop(run.trace, from);
  expect_groups_in_retrace(run.trace, from, 0x3C9, true, 24, 768);
}

TEST(RestorePalette, EgaDoesNothing) {
  size_t from = 0;
  const host::ViewerRun run = run_on(shipped_picture(0x10), on(AdapterKind::ega_colour), [&] {
    from = host::bound_machine().trace().size();
    restore_palette();
  });
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
  EXPECT_TRUE(steps(run.trace, from).empty());
}

// --- The register block ------------------------------------------------------------------

std::string out16(uint16_t p, uint8_t index, uint8_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "out16 %03X %02X%02X", p, value, index);
  return text;
}

TEST(RegisterBlock, ProgramsTheCapturedValuesWithMasksAndForcedZeros) {
  for (bool start_high : {false, true}) {
    builder::PayloadParts parts = builder::fixture::shipped_style_parts(
        0x10, builder::fixture::pixels_for_mode(*builder::find_planar_mode(0x10), false, 5),
        start_high);
    parts.header.register_setup = 9;
    const auto block = builder::encode_registers(*parts.registers);
    size_t from = 0;
    bool blanked = false;
    const host::ViewerRun run = run_on(planar_test::picture(parts), on(AdapterKind::vga), [&] {
      set_picture_mode(0x10);
      from = host::bound_machine().trace().size();
      program_register_block();
      blanked = !host::bound_machine().vga()->attribute().palette_address_source();
    });
    ASSERT_EQ(run.exit_code, 0) << run.guard_violation;

    std::vector<std::string> want = {out16(0x3D4, 0x11, block[17] & 0x4F)};
    for (uint8_t i = 0; i < 25; ++i)
      want.push_back(out16(0x3D4, i, i == 0x11 ? block[17] & 0xCF : block[i]));
    want.push_back(out8(0x3C0, 0x10));
    want.push_back(out8(0x3C0, block[25]));
    want.push_back(out16(0x3CE, 0x05, block[26] & 0x70));
    want.push_back(out16(0x3C4, 0x00, 0x01));
    want.push_back(out8(0x3C2, block[27]));
    want.push_back(out16(0x3C4, 0x00, 0x03));
    want.push_back(out16(0x3CE, 0x01, 0x00));
    want.push_back(out16(0x3CE, 0x03, 0x00));
    want.push_back(out16(0x3CE, 0x04, block[30]));
    want.push_back(out16(0x3C4, 0x01, block[31]));
    want.push_back(out16(0x3C4, 0x04, block[32]));
    EXPECT_EQ(steps(run.trace, from), want);
    EXPECT_TRUE(blanked);

    // The captured protection bit (85h) did not keep registers 00h-07h from their values.
    const emupc::VgaCore& vga = *run.machine->vga();
    for (uint8_t i = 0; i < 8; ++i) EXPECT_EQ(vga.crtc().peek(i), block[i]) << int(i);
    EXPECT_EQ(vga.crtc().peek(0x0C), block[12]);
    EXPECT_EQ(vga.crtc().peek(0x11), block[17] & 0xCF);
    EXPECT_EQ(vga.graphics().peek(0x05), 0x00) << "read mode 1 of the block forced to 0";
    EXPECT_EQ(vga.graphics().peek(0x01), 0x00) << "enable set/reset 0Fh of the block forced to 0";
  }
}

TEST(RegisterBlock, WritesNothingWithoutABlockOrForALineCodedPicture) {
  builder::PayloadParts no_block = builder::fixture::shipped_style_parts(
      0x12, builder::fixture::pixels_for_mode(*builder::find_planar_mode(0x12), false, 6));
  no_block.dac_table.reset();
  no_block.registers.reset();
  builder::settle_layout_fields(no_block);
  builder::PayloadParts line_coded = builder::fixture::shipped_style_parts(
      0x12, builder::fixture::pixels_for_mode(*builder::find_planar_mode(0x12), false, 6));
  line_coded.header.plane_byte_count = format::line_coded_mark;
  for (const builder::PayloadParts* parts : {&no_block, &line_coded}) {
    builder::PayloadParts p = *parts;
    p.header.register_setup = 9;
    size_t from = 0;
    const host::ViewerRun run = run_on(planar_test::picture(p), on(AdapterKind::vga), [&] {
      from = host::bound_machine().trace().size();
      program_register_block();
    });
    ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
    EXPECT_TRUE(steps(run.trace, from).empty());
  }
}

}  // namespace

// The picture's colours on the emulated PC: the save of the operator's palette, loading
// the attribute palette, overscan and DAC table of the picture, and writing the saved
// record back. The attribute controller's flip-flop and the DAC groups inside vertical
// retraces are checked in the trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builder/fixtures.h"
#include "builder/planar.h"
#include "display/mode.h"
#include "display/palette.h"
#include "driver/resident.h"
#include "emupc/vga/core.h"
#include "tests/support/display_runs.h"
#include "tests/support/planar.h"

namespace {

using namespace display_test;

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

  // The save: 17 attribute registers read back, then 768 DAC bytes, each group of eight
  // colours in a retrace.
  std::vector<std::string> want = {"wait retrace", "out8 3C0 00"};
  for (uint8_t i = 0; i < 16; ++i) {
    want.push_back(out8(0x3C0, i));
    want.push_back("in8 3C1");
  }
  want.push_back("out8 3C0 11");
  want.push_back("in8 3C1");
  want.push_back("out8 3C7 00");
  for (int i = 0; i < 768; ++i) {
    if (i % 24 == 0) want.push_back("wait retrace");
    want.push_back("in8 3C9");
  }
  // The picture's colours, after the palette handshake with a resident program.
  want.push_back("wait retrace");
  want.push_back("out8 3C0 00");
  want.push_back("int16 5356");
  uint8_t palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = parts.header.attribute_palette[i] & 0x3F;
  attribute_writes(want, palette, 0xC7);
  want.push_back("out8 3C0 00");
  want.push_back("int10 1201 BL=36");
  want.push_back("out8 3C8 00");
  for (size_t i = 0; i < parts.dac_table->size(); ++i) {
    if (i % 48 == 0) want.push_back("wait retrace");
    want.push_back(out8(0x3C9, (*parts.dac_table)[i]));
  }
  want.push_back("out8 3C8 00");
  want.push_back("int10 1200 BL=36");
  want.push_back("out8 3C0 00");
  want.push_back("out16 3C4 0F02");
  want.push_back("wait retrace");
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
  std::vector<std::string> want = {"wait retrace", "out8 3C0 00", "wait retrace", "out8 3C0 00",
                                   "int16 5356"};
  attribute_writes(want, builder::fixture::attribute_palette_10h.data(), 0x81);
  want.insert(want.end(),
              {"out8 3C0 00", "out8 3C0 00", "out16 3C4 0F02", "wait retrace", "out8 3C0 20"});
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
  std::vector<std::string> want = {"wait retrace", "out8 3C0 00", "int10 1201 BL=36"};
  uint8_t palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = record[size_t(i)] & 0x3F;
  attribute_writes(want, palette, 0xA5);
  want.push_back("out8 3C0 00");
  want.push_back("out8 3C8 00");
  for (size_t i = 17; i < record.size(); ++i) {
    if ((i - 17) % 24 == 0) want.push_back("wait retrace");
    want.push_back(out8(0x3C9, record[i]));
  }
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

}  // namespace

// The captured register block on the emulated PC: the CRTC, attribute, graphics,
// sequencer and miscellaneous output values written with their masks and forced zeros,
// and nothing written where a picture has no block to program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "builder/fixtures.h"
#include "builder/planar.h"
#include "display/mode.h"
#include "display/register_block.h"
#include "emupc/vga/core.h"
#include "tests/support/display_runs.h"
#include "tests/support/planar.h"

namespace {

using namespace display_test;

// The index port and the data port after it are written as one word: the index in the low byte,
// the value in the high byte. Value 05h for index 11h therefore prints as "out16 3D4 0511".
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
    // The expected bytes are indexed as the checks below use them: 0-24 are CRTC registers
    // 00h-18h, then single registers follow. Bytes 28 and 29 are not compared, since zeros are
    // expected in their place.
    const auto block = builder::encode_registers(*parts.registers);
    size_t from = 0;
    bool blanked = false;
    const host::ViewerRun run = run_on(planar_test::picture(parts), on(AdapterKind::vga), [&] {
      set_picture_mode(0x10);
      // Taken after the mode set, so that its own register traffic stays out of the comparison.
      from = host::bound_machine().trace().size();
      program_register_block();
      blanked = !host::bound_machine().vga()->attribute().palette_address_source();
    });
    ASSERT_EQ(run.exit_code, 0) << run.guard_violation;

    // Bit 7 of CRTC register 11h write-protects registers 00h-07h, so it has to be cleared before
    // the loop's values can land. With 85h captured, the mask 4Fh gives 05h.
    std::vector<std::string> want = {out16(0x3D4, 0x11, block[17] & 0x4F)};
    // Ascending order matters: registers 00h-07h are written before 11h turns the protection on
    // again. The mask CFh keeps bit 7 and clears only bits 4 and 5, so 85h goes out unchanged.
    for (uint8_t i = 0; i < 25; ++i)
      want.push_back(out16(0x3D4, i, i == 0x11 ? block[17] & 0xCF : block[i]));
    // Index and value go through the same port. Index 10h has bit 5 clear, which keeps the display
    // blanked.
    want.push_back(out8(0x3C0, 0x10));
    want.push_back(out8(0x3C0, block[25]));
    // The mask 70h drops the write mode (bits 0-1) and the read mode (bit 3), so 08h would go out
    // as 00h.
    want.push_back(out16(0x3CE, 0x05, block[26] & 0x70));
    // The sequencer is held in synchronous reset while the miscellaneous output register, which
    // selects the clock, changes; the 03h after it releases the reset.
    want.push_back(out16(0x3C4, 0x00, 0x01));
    want.push_back(out8(0x3C2, block[27]));
    want.push_back(out16(0x3C4, 0x00, 0x03));
    // With set/reset disabled here, and no rotation or logical function in register 03h, bytes
    // written by the CPU in write mode 0 are not altered on their way to the planes.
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

// Bit 0 of the captured miscellaneous output value picks the CRTC's address range (set:
// 3D4h, clear: 3B4h), but it takes effect only when that register is written, after the
// CRTC values: these all go to the port that the detection found.
TEST(RegisterBlock, CrtcValuesGoToTheDetectedPortWhateverTheMiscOutputSelects) {
  // A2h and A6h have bit 0 clear and would select 3B4h on a colour display; A7h has it set and
  // would select 3D4h on a mono one. A port derived from the block would thus show up as `other`.
  const struct {
    AdapterKind adapter;
    uint8_t misc_output;  // block byte 27: bit 0 the other range than the display's
    uint16_t detected, other;
  } cases[] = {{AdapterKind::vga, 0xA2, 0x3D4, 0x3B4},
               {AdapterKind::ega_colour, 0xA6, 0x3D4, 0x3B4},
               {AdapterKind::ega_mono, 0xA7, 0x3B4, 0x3D4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(emupc::adapter_name(c.adapter));
    builder::PayloadParts parts = builder::fixture::shipped_style_parts(
        0x10, builder::fixture::pixels_for_mode(*builder::find_planar_mode(0x10), false, 5));
    parts.header.register_setup = 9;
    parts.registers->misc_output = c.misc_output;
    const auto block = builder::encode_registers(*parts.registers);
    size_t from = 0;
    const host::ViewerRun run = run_on(planar_test::picture(parts), on(c.adapter), [&] {
      from = host::bound_machine().trace().size();
      program_register_block();
    });
    ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
    size_t crtc_writes = 0, last_crtc = 0;
    std::vector<std::pair<size_t, uint32_t>> misc;  // where, and the value
    for (size_t i = from; i < run.trace.events().size(); ++i) {
      const TraceEvent& e = run.trace.events()[i];
      const bool out =
          e.kind == TraceEvent::Kind::port_out8 || e.kind == TraceEvent::Kind::port_out16;
      if (!out) continue;
      // Masking bit 0 folds the data port onto its index port, so 3B5h is caught as well as 3B4h.
      EXPECT_NE(e.port & 0xFFFE, c.other) << emupc::describe(e);
      if (e.port == c.detected) ++crtc_writes, last_crtc = i;
      if (e.port == 0x3C2) misc.emplace_back(i, e.value);
    }
    EXPECT_EQ(crtc_writes, 1u + 25u) << "the protection lifted, then registers 00h-18h";
    ASSERT_EQ(misc.size(), 1u);
    EXPECT_EQ(misc[0].second, block[27]);
    // Both positions index the same event list, so this proves that the last CRTC write came
    // before the range could switch.
    EXPECT_LT(last_crtc, misc[0].first);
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
  // The mark alone makes the difference here: this picture still carries its register block.
  line_coded.header.plane_byte_count = format::line_coded_mark;
  for (const builder::PayloadParts* parts : {&no_block, &line_coded}) {
    builder::PayloadParts p = *parts;
    // The same value as in the tests that do program the block, so this field cannot be what holds
    // the writes back.
    p.header.register_setup = 9;
    size_t from = 0;
    const host::ViewerRun run = run_on(planar_test::picture(p), on(AdapterKind::vga), [&] {
      from = host::bound_machine().trace().size();
      program_register_block();
    });
    // Checked first, because a run that failed early could also leave the trace empty.
    ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
    EXPECT_TRUE(steps(run.trace, from).empty());
  }
}

}  // namespace

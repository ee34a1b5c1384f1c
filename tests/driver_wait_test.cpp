// The wait's ways out on the emulated PC: the order of the normal end, the timer vector
// given back on every path, the break handler, quiet and buffer mode, and the palette
// notice to a resident capture program.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "builder/picture_file.h"
#include "builder/planar.h"
#include "emupc/dos/resident_double.h"
#include "emupc/keyboard.h"
#include "emupc/vga/core.h"
#include "emupc/vga/render.h"
#include "testing/fixtures.h"
#include "tests/support/viewer_run.h"
#include "tests/support/whole_run_cases.h"

using emupc::TraceEvent;
using testing_support::state_after;

namespace {

// Keys come this long after the machine starts: well after the picture is up and the
// short polling phase of the wait is over (a key read there is thrown away).
constexpr emupc::Nanoseconds key_time = 3'000'000'000;

std::vector<uint8_t> picture_12h() {
  const builder::PlanarMode& m = *builder::find_planar_mode(0x12);
  return builder::wrap_payload(builder::assemble_payload(
      fixture::shipped_style_parts(0x12, fixture::pixels_for_mode(m, false, 0x12))));
}

struct WayOut {
  const char* name;
  const char* tail;
  std::vector<emupc::TimedKeystroke> keys;
  int exit_code;
  bool key_phase;  // the break handler was installed
};

void PrintTo(const WayOut& c, std::ostream* os) { *os << c.name; }

class NormalEnd : public testing::TestWithParam<WayOut> {};

// Every way out of the wait: the screen comes back (mode, cursor shape) and then the
// timer vector found at the start of the wait, before the program ends.
TEST_P(NormalEnd, RestoresScreenThenTimerVectorThenEnds) {
  const WayOut& c = GetParam();
  host::ViewerRunOptions options;
  options.machine.start_mode = 0x83;
  options.machine.cursor_shape = 0x0D0E;
  options.machine.keys = c.keys;
  options.load.tail = emupc::command_tail(c.tail);
  const emupc::Machine probe(options.machine);
  const FarPtr bios_timer = probe.vector(0x08);
  const host::ViewerRun run = host::run_viewer(picture_12h(), options);
  ASSERT_TRUE(run.exit_code.has_value()) << run.guard_violation;
  EXPECT_EQ(*run.exit_code, c.exit_code);

  const std::vector<TraceEvent> vectors = run.trace.interrupts(0x21, 0x25);
  ASSERT_GE(vectors.size(), 2u);
  EXPECT_EQ(vectors.front().in.al, 0x08);  // the hook
  const TraceEvent& back = vectors.back();
  EXPECT_EQ(back.in.al, 0x08);
  EXPECT_EQ(back.in.ds, bios_timer.seg);
  EXPECT_EQ(back.in.dx, bios_timer.off);
  EXPECT_EQ(vectors.size(), c.key_phase ? 3u : 2u);  // 23h between them in the key phase

  // The restoring mode set comes before the vector goes back, the end right after it.
  const auto& e = run.trace.events();
  const auto is_vector_back = [&](const TraceEvent& t) {
    return t.kind == TraceEvent::Kind::interrupt && t.vector == 0x21 && t.in.ah == 0x25 &&
           t.in.al == 0x08 && t.in.dx == bios_timer.off && t.in.ds == bios_timer.seg;
  };
  const auto vector_back = std::find_if(e.begin(), e.end(), is_vector_back);
  const auto mode_set = std::find_if(e.begin(), e.end(), [](const TraceEvent& t) {
    return t.kind == TraceEvent::Kind::interrupt && t.vector == 0x10 && t.in.ax == 0x0003;
  });
  ASSERT_NE(mode_set, e.end());
  EXPECT_LT(mode_set, vector_back);
  const auto calls = testing_support::interrupt_calls(run.trace);
  EXPECT_EQ(calls.back().second >> 8, 0x4C);

  const emupc::TextScreen text = emupc::read_text_screen(*run.machine);
  EXPECT_EQ(text.bios_mode, 0x03);
  EXPECT_TRUE(text.text);
  EXPECT_EQ(run.machine->vector(0x08).seg, bios_timer.seg);
  EXPECT_EQ(run.machine->vector(0x08).off, bios_timer.off);
}

const WayOut ways_out[] = {
    {"TimeLimit", "/T1", {}, 0, false},
    {"EscapeWithTimeLimit", "/T5", {{key_time, emupc::keys::escape}}, 0, false},
    {"CtrlCWithTimeLimit", "/T5", {{key_time, emupc::keys::ctrl_c}}, 255, false},
    {"AnyKey", "", {{key_time, emupc::keys::character('x')}}, 0, true},
    {"ListedKey", "/KYN", {{key_time, emupc::keys::character('n')}}, 2, true},
    {"CtrlCInKeyPhase", "/KYN", {{key_time, emupc::keys::ctrl_c}}, 255, true},
    {"CtrlBreakInKeyPhase", "/KYN", {{key_time, emupc::keys::ctrl_break}}, 255, true},
};

INSTANTIATE_TEST_SUITE_P(WaitEndings, NormalEnd, testing::ValuesIn(ways_out),
                         [](const auto& tp) { return std::string(tp.param.name); });

// "/T1": the polling phase ends on exactly the 18th timer interrupt after the hook
// (the hook goes on counting while the screen is restored, until it is removed).
TEST(Wait, TimeLimitEndsOnTheEighteenthTick) {
  host::ViewerRunOptions options;
  options.load.tail = emupc::command_tail("/T1");
  const host::ViewerRun run = host::run_viewer(picture_12h(), options);
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(state_after(run).command_line.timer_ticks, 18);

  const auto& e = run.trace.events();
  size_t hook = 0, last_poll = 0;
  for (size_t i = 0; i < e.size(); ++i) {
    if (e[i].kind != TraceEvent::Kind::interrupt || e[i].vector != 0x21) continue;
    if (e[i].in.ah == 0x25 && e[i].in.al == 0x08 && hook == 0) hook = i;
    if (e[i].in.ah == 0x06) last_poll = i;
  }
  ASSERT_LT(hook, last_poll);
  // Ticks delivered from the hook up to the end of the last poll, whose end delivers the
  // one that stops the loop.
  size_t end = last_poll + 1;
  while (end < e.size() && e[end].kind == TraceEvent::Kind::hardware_interrupt) ++end;
  const auto ticks = std::count_if(
      e.begin() + std::ptrdiff_t(hook), e.begin() + std::ptrdiff_t(end), [](const TraceEvent& t) {
        return t.kind == TraceEvent::Kind::hardware_interrupt && t.vector == 0x08;
      });
  EXPECT_EQ(ticks, 18);
}

// Quiet: the hook goes in and out again, no key is read, the picture stays.
TEST(Wait, QuietModeLeavesAtOnceWithThePictureShown) {
  host::ViewerRunOptions options;
  options.machine.resident.mode = emupc::ResidentMode::quiet;
  options.load.tail = emupc::command_tail("/F /KYN");  // not read in quiet mode
  const host::ViewerRun run = host::run_viewer(picture_12h(), options);
  ASSERT_EQ(run.exit_code, 0) << run.stderr_bytes;
  EXPECT_EQ(run.stderr_bytes, "");
  EXPECT_TRUE(run.trace.interrupts(0x21, 0x06).empty());
  EXPECT_TRUE(run.trace.interrupts(0x21, 0x0C).empty());
  EXPECT_EQ(run.trace.interrupts(0x21, 0x25).size(), 2u);
  EXPECT_EQ(emupc::read_text_screen(*run.machine).bios_mode, 0x12);
  EXPECT_TRUE(run.machine->vga()->attribute().palette_address_source());
}

// A quiet run's refusal has no empty line in front of its message.
TEST(Wait, QuietModeRefusalHasNoEmptyLine) {
  host::ViewerRunOptions options;
  options.machine.adapter = emupc::AdapterKind::ega_colour;
  options.machine.resident.mode = emupc::ResidentMode::quiet;
  const host::ViewerRun run = host::run_viewer(picture_12h(), options);
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.stderr_bytes, "VGA required.\r\n");
}

// Buffers: the four planes land in the resident program's buffers; no video BIOS call,
// no port, no timer hook.
TEST(Wait, BufferModeFillsTheBuffersAndTouchesNoVideoRegister) {
  const builder::PlanarMode& m = *builder::find_planar_mode(0x12);
  const builder::IndexedImage pixels = fixture::pixels_for_mode(m, true, 0x12);
  const std::vector<uint8_t> exe =
      builder::wrap_payload(builder::assemble_payload(fixture::shipped_style_parts(0x12, pixels)));
  const std::vector<std::vector<uint8_t>> planes = builder::planes_from_pixels(m, pixels);
  host::ViewerRunOptions options;
  options.machine.resident.mode = emupc::ResidentMode::buffers;
  options.machine.resident.buffer_bytes = 38400;
  options.load.tail = emupc::command_tail("/F");
  const host::ViewerRun run = host::run_viewer(exe, options);
  ASSERT_EQ(run.exit_code, 0) << run.stderr_bytes << run.guard_violation;
  EXPECT_TRUE(run.trace.interrupts(0x10).empty());
  EXPECT_TRUE(run.trace.interrupts(0x21, 0x25).empty());
  for (const TraceEvent& e : run.trace.events())
    EXPECT_TRUE(e.kind == TraceEvent::Kind::interrupt ||
                e.kind == TraceEvent::Kind::hardware_interrupt || e.kind == TraceEvent::Kind::note)
        << emupc::describe(e);
  const emupc::ResidentDouble& resident = *run.machine->resident();
  for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(resident.buffer(k), planes[k]) << "plane " << k;
}

// The palette notice hands over the header's bytes 3 to 19 unmasked, with BP = the
// request word; an answer with the right AX but another BX is no resident program at
// start-up, so the tail is read, yet the palette handshake, which tests AX alone, is.
TEST(Wait, PaletteNoticeAfterAnOddFirstAnswer) {
  const builder::PlanarMode& m = *builder::find_planar_mode(0x12);
  builder::PayloadParts parts =
      fixture::shipped_style_parts(0x12, fixture::pixels_for_mode(m, false, 0x12));
  parts.header.attribute_palette[3] = 0xC3;
  parts.header.overscan = 0x9C;
  const std::vector<uint8_t> exe = builder::wrap_payload(builder::assemble_payload(parts));
  host::ViewerRunOptions options;
  options.machine.resident.mode = emupc::ResidentMode::custom;
  options.machine.resident.custom = {layout::reply_word, 0x1234, 0, false};
  options.load.tail = emupc::command_tail("/T1");
  const host::ViewerRun run = host::run_viewer(exe, options);
  ASSERT_EQ(run.exit_code, 0) << run.stderr_bytes;
  EXPECT_EQ(state_after(run).command_line.timer_ticks, 18);  // the tail was read
  const auto& notices = run.machine->resident()->palette_notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].bp, layout::request_word);
  std::array<uint8_t, 17> want{};
  std::copy(parts.header.attribute_palette.begin(), parts.header.attribute_palette.end(),
            want.begin());
  want[16] = 0x9C;
  EXPECT_EQ(notices[0].bytes, want);
}

// A buffer answer whose first segment is the screen cannot be told from a screen run:
// it counts as no answer. The tail is read, every plane goes to the screen, the run
// waits and restores as usual, and the buffers given for planes 1 to 3 stay untouched.
TEST(Wait, BufferAnswerWithTheScreenFirstIsANormalRun) {
  host::ViewerRunOptions options;
  options.machine.resident.mode = emupc::ResidentMode::buffers;
  options.machine.resident.buffer_bytes = 38400;
  options.load.tail = emupc::command_tail("/T1");
  emupc::Machine probe(options.machine);
  std::array<uint16_t, 4> segments = probe.resident()->buffer_segments();
  segments[0] = 0xA000;
  options.machine.resident.segments = segments;
  const host::ViewerRun run = host::run_viewer(picture_12h(), options);
  ASSERT_TRUE(run.exit_code.has_value()) << run.guard_violation;
  EXPECT_EQ(*run.exit_code, 0);
  EXPECT_EQ(run.stderr_bytes, "");

  const emupc::ResidentDouble& resident = *run.machine->resident();
  ASSERT_EQ(resident.buffer_segments(), probe.resident()->buffer_segments());
  ASSERT_EQ(resident.requests().size(), 2u) << "start-up, then the palette handshake";
  EXPECT_TRUE(resident.requests()[0].answered);
  const ViewerState st = state_after(run);
  EXPECT_EQ(st.command_line.timer_ticks, 18) << "the tail was read";
  for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(st.resident.plane_segments[k], 0xA000) << k;
  for (unsigned k = 1; k < 4; ++k)
    EXPECT_EQ(resident.buffer(k), std::vector<uint8_t>(38400, 0xF6)) << "plane " << k;

  // Each plane decoded through its map mask on the screen, then the screen given back.
  std::vector<uint16_t> masks;
  for (const TraceEvent& e : run.trace.events())
    if (e.kind == TraceEvent::Kind::port_out16 && e.port == 0x3C4 && (e.value & 0xFF) == 0x02 &&
        e.value != 0x0F02)
      masks.push_back(e.value);
  EXPECT_EQ(masks, (std::vector<uint16_t>{0x0102, 0x0202, 0x0402, 0x0802}));
  EXPECT_EQ(emupc::read_text_screen(*run.machine).bios_mode, 0x03);
}

}  // namespace

// The end of every run on the emulated PC: the error exit and its two lines on handle 2,
// and the work buffer of a line-coded picture, allocated after the program's block is
// shrunk and freed again at the end.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/viewer_state.h"
#include "builder/picture_file.h"
#include "driver/program_end.h"
#include "driver/resident.h"
#include "payload/layout.h"
#include "payload/picture_header.h"
#include "platform/platform.h"
#include "tests/support/viewer_run.h"
#include "tests/support/whole_run_cases.h"

using emupc::AdapterKind;
using emupc::TraceEvent;
using testing_support::interrupt_calls;
using testing_support::small_picture;
using testing_support::state_after;

namespace {

// The empty line of a refusal is a write of no bytes followed by the line end.
TEST(ErrorExit, WritesEmptyLineThenMessageWithTwoWritesEach) {
  host::ViewerRunOptions options;
  options.machine.adapter = AdapterKind::cga;
  const host::ViewerRun run = host::run_viewer(small_picture(0x10), options);

  std::vector<std::pair<uint16_t, uint16_t>> writes;  // (handle, count)
  for (const TraceEvent& e : run.trace.interrupts(0x21, 0x40))
    writes.emplace_back(e.in.bx, e.in.cx);
  const std::vector<std::pair<uint16_t, uint16_t>> expected = {{2, 0}, {2, 2}, {2, 13}, {2, 2}};
  EXPECT_EQ(writes, expected);
  const std::vector<TraceEvent> ends = run.trace.interrupts(0x21, 0x4C);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].in.al, 0xFF);
  EXPECT_EQ(interrupt_calls(run.trace).back(), std::make_pair(0x21, 0x4CFF));
}

// setup_work_buffer on its own: the driver reaches it only for line-coded pictures.
struct MemoryCase {
  const char* name;
  bool refuse_resize;
  bool refuse_allocate;
  bool refuse_afterwards;  // an error exit once the buffer exists
  uint16_t width;
  // A width whose line buffer would not fit one segment: refused before the allocation,
  // since the 16-bit sum of width and 800 would wrap to a buffer too small for a line.
  bool too_wide = false;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

class WorkBuffer : public testing::TestWithParam<MemoryCase> {};

TEST_P(WorkBuffer, ResizesAllocatesAndFrees) {
  const MemoryCase& c = GetParam();
  std::vector<uint8_t> payload = cases::small_payload(0x13, false);
  payload[format::header::width] = uint8_t(c.width);
  payload[format::header::width + 1] = uint8_t(c.width >> 8);
  const std::vector<uint8_t> exe = builder::wrap_payload(payload);

  host::ViewerRunOptions options;
  options.machine.dos_failures.refuse_resize = c.refuse_resize;
  options.machine.dos_failures.refuse_allocate = c.refuse_allocate;
  const bool afterwards = c.refuse_afterwards;
  const host::ViewerRun run = host::run_with_entry(exe, options, [afterwards](uint16_t psp) {
    state().driver.psp_segment = psp;
    load_picture_header(!buffer_mode());
    setup_work_buffer();
    if (afterwards) error_exit("VGA required.", 13);
    end_program();
  });

  ASSERT_TRUE(run.exit_code.has_value()) << run.guard_violation;
  const ViewerState st = state_after(run);
  const uint16_t psp = run.machine->dos().program()->psp;
  const uint16_t pages = uint16_t(exe.size() / 512 + 1);
  EXPECT_EQ(st.driver.image_pages, pages);

  const std::vector<TraceEvent> resize = run.trace.interrupts(0x21, 0x4A);
  ASSERT_EQ(resize.size(), 1u);
  EXPECT_EQ(resize[0].in.es, psp);
  EXPECT_EQ(resize[0].in.bx, pages * 32 + 16 + layout::run_paragraphs);

  const std::vector<TraceEvent> allocate = run.trace.interrupts(0x21, 0x48);
  const std::vector<TraceEvent> release = run.trace.interrupts(0x21, 0x49);
  if (c.refuse_resize || c.refuse_allocate || c.too_wide) {
    EXPECT_EQ(*run.exit_code, 255);
    EXPECT_EQ(run.stderr_bytes, "\r\nInsufficient memory.\r\n");
    EXPECT_EQ(st.driver.work_segment, 0);
    EXPECT_EQ(allocate.size(), c.refuse_allocate ? 1u : 0u);
    EXPECT_TRUE(release.empty());
    return;
  }
  ASSERT_EQ(allocate.size(), 1u);
  // (width + 800) in paragraphs, plus 16.
  EXPECT_EQ(allocate[0].in.bx, uint16_t(uint16_t(c.width + 800) >> 4) + 16);
  EXPECT_EQ(st.driver.work_segment, allocate[0].out.ax);
  EXPECT_NE(st.driver.work_segment, 0);
  ASSERT_EQ(release.size(), 1u);
  EXPECT_EQ(release[0].in.es, st.driver.work_segment);
  EXPECT_EQ(*run.exit_code, afterwards ? 255 : 0);
  // The free comes right before the end of the program, which then owns no work
  // buffer any more.
  const auto calls = interrupt_calls(run.trace);
  EXPECT_EQ(calls[calls.size() - 2].second >> 8, 0x49);
  ASSERT_TRUE(run.machine->dos().exit_report().has_value());
  for (const emupc::Mcb& b : run.machine->dos().exit_report()->blocks_owned)
    EXPECT_NE(b.block(), st.driver.work_segment);
}

const MemoryCase memory_cases[] = {
    {"Success", false, false, false, 640},
    {"WidestLineThatFitsOneSegment", false, false, false, 0xFFFF - 800 - 62 - 15},
    {"WidthBeyondOneSegmentRefused", false, false, false, 0xFFFF - 800 - 62 - 14, true},
    {"WidthThatWouldWrapRefused", false, false, false, 65535, true},
    {"RefusalAfterwardsFreesBuffer", false, false, true, 1024},
    {"ResizeRefused", true, false, false, 640},
    {"AllocationRefused", false, true, false, 640},
};

INSTANTIATE_TEST_SUITE_P(DosMemoryReplies, WorkBuffer, testing::ValuesIn(memory_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace

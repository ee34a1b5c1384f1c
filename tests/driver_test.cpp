// The viewer core's main sequence on the emulated PC: the table of whole runs that the
// DOSBox tests run on the real stub, with the same bytes and exit codes expected here.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/viewer_run.h"
#include "tests/support/whole_run_cases.h"

using emupc::TraceEvent;
using testing_support::adapter_for_dosbox_machine;
using testing_support::is_memory_call;
using testing_support::small_picture;

namespace cases {
void PrintTo(const WholeRunCase& c, std::ostream* os) { *os << c.name; }
}  // namespace cases

namespace {

// Anything that would change what the operator sees: a port write, or a video BIOS
// call other than the queries of the adapter detection.
bool changes_screen(const TraceEvent& e) {
  if (e.kind == TraceEvent::Kind::port_out8 || e.kind == TraceEvent::Kind::port_out16) return true;
  if (e.kind != TraceEvent::Kind::interrupt || e.vector != 0x10) return false;
  const bool query = e.in.ax == 0x1130 || e.in.ax == 0x1B00 || e.in.ah == 0x0F || e.in.ah == 0x08 ||
                     e.in.ah == 0x03;
  return !query;
}

// The table that the DOSBox tests run on the real stub, here on the emulated PC.
class WholeRun : public testing::TestWithParam<cases::WholeRunCase> {};

TEST_P(WholeRun, GivesTheSameBytesAndExitCodeAsDosbox) {
  const cases::WholeRunCase& c = GetParam();
  host::ViewerRunOptions options;
  options.machine.adapter = adapter_for_dosbox_machine(c.machine);
  options.load.tail = emupc::command_tail(c.tail);
  options.guard_beyond_image = true;
  const host::ViewerRun run =
      host::run_viewer(small_picture(c.mode_byte, c.colours_256, c.retrace), options);

  EXPECT_EQ(run.guard_violation, "");
  EXPECT_EQ(run.wait_expired, "");
  ASSERT_TRUE(run.exit_code.has_value());
  EXPECT_EQ(*run.exit_code, c.exit_code);
  EXPECT_EQ(run.stderr_bytes, c.message);
  EXPECT_EQ(run.stdout_bytes, "");
  // A planar picture needs no DOS memory call; a refusal leaves the screen alone.
  for (const TraceEvent& e : run.trace.events()) {
    EXPECT_FALSE(is_memory_call(e)) << emupc::describe(e);
    if (c.exit_code == 255) {
      EXPECT_FALSE(changes_screen(e)) << emupc::describe(e);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DosboxMachines, WholeRun, testing::ValuesIn(cases::whole_run_cases()),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace

// The emulated PC against programs that poll input status 1 for a retrace that never
// comes: such a run fails after a second of virtual time, as a wait for a key that
// never comes does, while polls that see the retrace and reads far apart go on; and the
// trace of a run that spins stays within its bound.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "emupc/machine.h"
#include "emupc/retrace_watch.h"
#include "emupc/trace.h"
#include "platform/platform.h"
#include "tests/support/emupc.h"
#include "viewer_host/binding.h"
#include "viewer_host/run_viewer.h"

namespace {

using emupc::Nanoseconds;

constexpr Nanoseconds ms = 1'000'000;
constexpr Port colour_status = port(0x3DA);

// The display's state before the poll, set up by the program itself.
enum class Display {
  vga,              // mode 03h as the BIOS left it: a retrace in every frame
  crtc_at_3b4,      // misc output bit 0 clear: nobody answers 3DAh, which reads FFh
  no_retrace_line,  // vertical retrace start (CRTC 10h) past the vertical total
};

struct PollCase {
  const char* name;
  Display display;
  Nanoseconds read_every;  // 0: one read right after the other
  bool fails;
  Nanoseconds limit = 0;  // 0: the machine's own, a second
};

void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

void set_up(Display d) {
  if (d == Display::crtc_at_3b4) port_out8(port(0x3C2), port_in8(port(0x3CC)) & 0xFE);
  if (d == Display::no_retrace_line) port_out16(port(0x3D4), 0xFF10);
}

class RetraceWatch : public testing::TestWithParam<PollCase> {};

// Polling 3DAh for three times the limit: a poll that sees bit 3 change goes on, one
// that never does ends the run when the limit has passed since it began, and says with
// which port and value.
TEST_P(RetraceWatch, FailsAPollThatSeesNoRetraceForItsLimit) {
  const PollCase& c = GetParam();
  host::ViewerRunOptions options;
  if (c.limit) options.machine.retrace_wait_limit_ns = c.limit;
  const Nanoseconds limit = options.machine.retrace_wait_limit_ns;
  Nanoseconds poll_start = 0;
  const host::ViewerRun run = host::run_with_entry(
      emupc_support::exe_of(emupc_support::pattern(64)), options, [&](uint16_t) {
        emupc::Machine& m = host::bound_machine();
        set_up(c.display);
        poll_start = m.clock().now();
        while (m.clock().now() < poll_start + 3 * limit) {
          port_in8(colour_status);
          const Nanoseconds next = m.clock().now() + c.read_every;
          while (m.clock().now() < next) port_in8(port(0x61));
        }
        dos_terminate(0);
      });
  if (!c.fails) {
    EXPECT_EQ(run.exit_code, 0) << run.wait_expired;
    return;
  }
  EXPECT_FALSE(run.exit_code.has_value());
  EXPECT_NE(run.wait_expired.find("input status 1 at 3DAh"), std::string::npos) << run.wait_expired;
  const char* value = c.display == Display::crtc_at_3b4 ? "reads FFh" : "reads 00h";
  EXPECT_NE(run.wait_expired.find(value), std::string::npos) << run.wait_expired;
  const Nanoseconds failed_after = run.machine->clock().now() - poll_start;
  EXPECT_GE(failed_after, limit);
  EXPECT_LT(failed_after, limit + 10 * ms);
}

INSTANTIATE_TEST_SUITE_P(
    Polls, RetraceWatch,
    testing::Values(PollCase{"DeadPortForASecond", Display::crtc_at_3b4, 0, true},
                    PollCase{"DeadPort", Display::crtc_at_3b4, 0, true, 100 * ms},
                    PollCase{"NoRetraceLine", Display::no_retrace_line, 0, true, 100 * ms},
                    PollCase{"RetraceInEveryFrame", Display::vga, 0, false, 100 * ms},
                    PollCase{"ReadEveryFewMicroseconds", Display::vga, 5'000, false, 100 * ms},
                    PollCase{"DeadPortReadNowAndThen", Display::crtc_at_3b4, 2 * ms, false,
                             100 * ms}),
    [](const auto& tp) { return std::string(tp.param.name); });

// The run that spins keeps the first events of its trace up to the limit and counts the
// rest, which the text says.
TEST(TraceBound, ASpinningRunKeepsAtMostTheLimit) {
  host::ViewerRunOptions options;
  options.machine.retrace_wait_limit_ns = 20 * ms;
  const host::ViewerRun run = host::run_with_entry(
      emupc_support::exe_of(emupc_support::pattern(64)), options, [&](uint16_t) {
        host::bound_machine().trace().set_limit(5000);
        set_up(Display::crtc_at_3b4);
        for (;;) port_in8(colour_status);
      });
  ASSERT_FALSE(run.wait_expired.empty());
  EXPECT_EQ(run.trace.size(), 5000u);
  EXPECT_GT(run.trace.dropped(), 10'000u);
  const std::string text = run.trace.text();
  const std::string note = std::to_string(run.trace.dropped()) + " later events not kept)";
  EXPECT_NE(text.find('(' + note), std::string::npos);
}

// Unless a test sets another limit, a trace holds at most the default one.
TEST(TraceBound, TheDefaultLimitHoldsTheLongestPoll) {
  emupc::Trace trace;
  for (size_t i = 0; i < emupc::Trace::default_limit + 3; ++i) trace.record({});
  EXPECT_EQ(trace.size(), emupc::Trace::default_limit);
  EXPECT_EQ(trace.dropped(), 3u);
  trace.clear();
  EXPECT_EQ(trace.dropped(), 0u);
}

}  // namespace

// The emulated PC's time hook and a trace that keeps nothing: what a player watching a
// run in real time relies on, and that a run is the same with them as without.
#include <gtest/gtest.h>

#include <vector>

#include "driver/driver.h"
#include "emupc/keyboard.h"
#include "emupc/machine.h"
#include "tests/support/operator_cases.h"
#include "tests/support/viewer_run.h"
#include "viewer_host/stub_start.h"

namespace {

// The hook is called after every program operation and every stretch of idle time,
// each time with the clock moved on, and never within the devices' catching up.
TEST(EmupcTimeHook, CalledAsVirtualTimeMovesOn) {
  emupc::Machine m;
  std::vector<emupc::Nanoseconds> seen;
  m.set_time_hook([&] { seen.push_back(m.clock().now()); });
  m.in8(0x3DA);
  m.write8(0x2000, 0, 1);
  m.cli();
  m.idle_until(m.clock().now() + 60'000'000);  // past a timer tick
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], emupc::cost::port_access);
  EXPECT_EQ(seen[1], emupc::cost::port_access + emupc::cost::memory_access);
  EXPECT_EQ(seen[3], m.clock().now());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

// A hook set to start at a time is first called by the operation that reaches it.
TEST(EmupcTimeHook, CalledFromTheTimeItIsSetFor) {
  emupc::Machine m;
  std::vector<emupc::Nanoseconds> seen;
  const emupc::Nanoseconds from = 3 * emupc::cost::port_access;
  m.set_time_hook([&] { seen.push_back(m.clock().now()); }, from);
  for (int i = 0; i < 5; ++i) m.in8(0x3DA);
  EXPECT_EQ(seen, (std::vector<emupc::Nanoseconds>{from, from + emupc::cost::port_access,
                                                   from + 2 * emupc::cost::port_access}));
}

// A key pressed from the hook reaches the program as one pressed by the operator.
TEST(EmupcTimeHook, KeysPressedFromTheHookArrive) {
  emupc::Machine m;
  bool pressed = false;
  m.set_time_hook([&] {
    if (!pressed) m.keyboard().press_now(emupc::keys::escape);
    pressed = true;
  });
  Regs r{};
  r.ah = 0x00;
  m.int_call(0x16, r);
  EXPECT_EQ(r.ax, emupc::keys::escape.word);
}

struct Stop {};

// A whole run with the trace switched off and a hook that watches ends as one with
// neither; a hook that throws ends the run there, and the exception passes out.
TEST(EmupcTimeHook, WholeRunUnchangedAndStoppable) {
  const std::vector<uint8_t> file = cases::operator_picture_file(cases::OperatorPicture::small_12);
  host::ViewerRunOptions options;
  options.load.tail = emupc::command_tail("/T1");
  const host::ViewerRun plain = host::run_viewer(file, options);
  ASSERT_TRUE(plain.exit_code.has_value());
  ASSERT_GT(plain.trace.size(), 0u);

  unsigned calls = 0;
  const host::ViewerRun watched = host::run_with_entry(file, options, [&](uint16_t psp) {
    emupc::Machine& m = host::bound_machine();
    m.trace().set_keeping(false);
    m.set_time_hook([&] { ++calls; });
    host::stub_start(psp);
  });
  EXPECT_EQ(watched.exit_code, plain.exit_code);
  EXPECT_EQ(watched.stderr_bytes, plain.stderr_bytes);
  EXPECT_EQ(watched.machine->clock().now(), plain.machine->clock().now());
  EXPECT_EQ(watched.trace.size(), 0u);
  EXPECT_GT(calls, plain.trace.size() / 2);

  emupc::Nanoseconds stopped_at = 0;
  EXPECT_THROW(host::run_with_entry(file, options,
                                    [&](uint16_t psp) {
                                      emupc::Machine& m = host::bound_machine();
                                      m.set_time_hook([&m, &stopped_at] {
                                        if (m.clock().now() < 50'000'000) return;
                                        stopped_at = m.clock().now();
                                        throw Stop{};
                                      });
                                      host::stub_start(psp);
                                    }),
               Stop);
  EXPECT_GE(stopped_at, 50'000'000u);
  EXPECT_LT(stopped_at, plain.machine->clock().now());
}

}  // namespace

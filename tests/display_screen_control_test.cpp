// The screen control routines on the emulated PC: waits on the vertical retrace,
// blanking and enabling the display through the attribute controller, and clearing
// video memory.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "display/screen_control.h"
#include "emupc/vga/core.h"
#include "tests/support/display_runs.h"

namespace {

using namespace display_test;

// The DAC groups wait for a retrace to be in progress, not for one to begin: inside a
// retrace they wait not at all, where the start of the next one is a frame away.
TEST(ScreenControl, WaitInRetraceReturnsAtOnceInsideARetrace) {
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
TEST(ScreenControl, BlankAndEnableAtTheStartOfARetrace) {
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

TEST(ScreenControl, ClearVideoMemoryClearsAllPlanes) {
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

}  // namespace

namespace {

using namespace display_test;

// Displays after which input status 1 shows no retrace to wait for.
struct DeadDisplay {
  const char* name;
  uint16_t port;  // a port write that takes the retrace away,
  uint8_t value;  // and the value: from 3CCh's with bit 0 cleared when 3C2h
};

void PrintTo(const DeadDisplay& d, std::ostream* os) { *os << d.name; }

class RetraceWaitBound : public testing::TestWithParam<DeadDisplay> {};

// The first wait gives up after two ticks of the BIOS's count, which lie 55 ms apart;
// the waits after it read the port once and return, also a wait_in_retrace that finds
// bit 3 set on a port that reads FFh.
TEST_P(RetraceWaitBound, GivesUpAfterTwoTicksAndThenAfterOneRead) {
  const DeadDisplay& d = GetParam();
  constexpr emupc::Nanoseconds tick = 54'925'000;  // 65536 periods of 1.193182 MHz
  emupc::Nanoseconds first = 0;
  std::vector<size_t> later_reads;
  const host::ViewerRun run = run_on(shipped_picture(0x12), on(AdapterKind::vga), [&] {
    emupc::Machine& m = host::bound_machine();
    if (d.port == 0x3C2)
      port_out8(port(0x3C2), port_in8(port(0x3CC)) & 0xFE);
    else
      port_out16(port(d.port), uint16_t(d.value << 8 | 0x10));
    const emupc::Nanoseconds t = m.clock().now();
    wait_retrace_start();
    first = m.clock().now() - t;
    for (const auto& wait :
         {wait_in_retrace, wait_retrace_start, wait_in_retrace, enable_display}) {
      const size_t before = m.trace().size();
      wait();
      size_t reads = 0;
      for (size_t i = before; i < m.trace().size(); ++i)
        reads += is_status_read(m.trace().events()[i]);
      later_reads.push_back(reads);
    }
  });
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation << run.wait_expired;
  EXPECT_GE(first, tick) << "two changes of the count are a whole tick apart at least";
  EXPECT_LT(first, 2 * tick + 1'000'000);
  EXPECT_EQ(later_reads, (std::vector<size_t>{1, 1, 1, 1})) << "enable_display reads once too";
}

// On a display with its retrace, waits that poll across ticks of the BIOS's count never
// add up to giving up: eighty starts of a retrace in a row (some 20 ticks) are each
// found where bit 3 goes from clear to set.
TEST(RetraceWaitBound, WaitsAcrossTicksDoNotAddUp) {
  size_t found = 0;
  const host::ViewerRun run = run_on(shipped_picture(0x12), on(AdapterKind::vga), [&] {
    emupc::Machine& m = host::bound_machine();
    for (int k = 0; k < 80; ++k) {
      m.trace().clear();  // within the trace's bound, whatever the number of reads
      wait_retrace_start();
      std::vector<uint8_t> values;
      for (size_t i = 0; i < m.trace().size(); ++i)
        if (is_status_read(m.trace().events()[i]))
          values.push_back(uint8_t(m.trace().events()[i].value));
      found += values.size() >= 2 && (values.back() & 0x08) && !(values[values.size() - 2] & 0x08);
    }
  });
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation << run.wait_expired;
  EXPECT_EQ(found, 80u);
}

INSTANTIATE_TEST_SUITE_P(DeadDisplays, RetraceWaitBound,
                         testing::Values(DeadDisplay{"CrtcMovedTo3B4", 0x3C2, 0},
                                         DeadDisplay{"NoRetraceLine", 0x3D4, 0xFF}),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace

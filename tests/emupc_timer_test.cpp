// The emulated PC's 8253 timer, the 8259 interrupt controller between it and the
// processor, and the BIOS's tick handler. Entry functions program them through the
// platform layer as the viewer does; hooks are host routines set with DOS 25h.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "builder/picture_file.h"
#include "emupc/bios/keyboard_bios.h"
#include "emupc/bios/timer_bios.h"
#include "emupc/keyboard.h"
#include "emupc/machine.h"
#include "emupc/pic.h"
#include "emupc/pit.h"
#include "platform/platform.h"
#include "tests/support/whole_run_cases.h"
#include "viewer_host/binding.h"
#include "viewer_host/run_viewer.h"

namespace {

using emupc::Nanoseconds;
using emupc::Pit;

constexpr double pit_hz = 1193182.0;
// What one poll costs: the INT, DOS's console request and the keyboard BIOS.
constexpr Nanoseconds poll_cost = 30000;

std::vector<uint8_t> program_file() {
  return builder::wrap_payload(cases::small_payload(0x92, false));
}

FarPtr get_vector(uint8_t n) {
  Regs r{};
  r.ah = 0x35;
  r.al = n;
  int_call(0x21, r);
  return FarPtr{r.bx, r.es};
}

void set_vector(uint8_t n, FarPtr handler) {
  Regs r{};
  r.ah = 0x25;
  r.al = n;
  r.ds = handler.seg;
  r.dx = handler.off;
  int_call(0x21, r);
}

// One look at the keyboard through DOS, as the viewer's polling loop makes it.
void poll_keyboard() {
  Regs r{};
  r.ah = 0x06;
  r.dl = 0xFF;
  int_call(0x21, r);
}

void program_channel0(uint8_t control, uint16_t count) {
  interrupts_off();
  port_out8(port(0x43), control);
  port_out8(port(0x40), uint8_t(count));
  port_out8(port(0x40), uint8_t(count >> 8));
  interrupts_on();
}

uint32_t bios_ticks(emupc::Machine& m) {
  return m.memory().read16(0x46C) | uint32_t(m.memory().read16(0x46E)) << 16;
}

// A timer hook of the program's: notes when it runs and, unless told not to, passes the
// interrupt on to the vector it found, which acknowledges it.
struct TickHook {
  emupc::Machine* m = nullptr;
  FarPtr previous{};
  bool chain = true;
  bool ran_with_interrupts_on = false;
  std::vector<Nanoseconds> times;

  void install() {
    m = &host::bound_machine();
    const FarPtr at = m->rom().add("program's timer hook", [this](Regs& r) {
      times.push_back(m->clock().now());
      if (m->interrupts_enabled()) ran_with_interrupts_on = true;
      if (chain) m->call_routine(previous, r);
    });
    previous = get_vector(0x08);
    set_vector(0x08, at);
  }
  void remove() { set_vector(0x08, previous); }
};

host::ViewerRun run(const std::function<void(uint16_t)>& entry, emupc::MachineConfig config = {}) {
  host::ViewerRunOptions options;
  options.machine = std::move(config);
  return host::run_with_entry(program_file(), options, entry);
}

// The viewer's one-second limit: channel 0 reset to the standard rate, its own hook,
// polling until 18 ticks have been counted. That takes 18 periods of 65536 clocks from
// the reset, and every tick reaches the BIOS through the hook.
TEST(Timer, OneSecondLimitEndsAfterEighteenTicksOfTheStandardRate) {
  TickHook hook;
  Nanoseconds reset_at = 0, ended_at = 0;
  uint32_t bios_before = 0, bios_after = 0;
  const host::ViewerRun r = run([&](uint16_t) {
    emupc::Machine& m = host::bound_machine();
    // Start off the power-on phase, so that the reset really moves the edges.
    while (m.clock().now() < 20'000'000) poll_keyboard();
    program_channel0(0x36, 0x0000);
    reset_at = m.clock().now();
    hook.install();
    bios_before = bios_ticks(m);
    while (hook.times.size() < 18) poll_keyboard();
    ended_at = m.clock().now();
    bios_after = bios_ticks(m);
    hook.remove();
    dos_terminate(0);
  });
  ASSERT_EQ(r.exit_code, 0);
  const emupc::Pit::ChannelSetting s = r.machine->pit().setting(0);
  EXPECT_EQ(s.mode, 3);
  EXPECT_EQ(s.access, 3);
  EXPECT_EQ(s.divisor, 65536u);
  EXPECT_FALSE(s.bcd);

  const double period_ns = 65536 / pit_hz * 1e9;
  ASSERT_EQ(hook.times.size(), 18u);
  for (size_t k = 0; k < hook.times.size(); ++k) {
    const double due = double(reset_at) + double(k + 1) * period_ns;
    EXPECT_GE(double(hook.times[k]), due - 5000) << "tick " << k + 1;
    EXPECT_LE(double(hook.times[k]), due + double(poll_cost)) << "tick " << k + 1;
  }
  EXPECT_NEAR(double(ended_at - reset_at) / 1e9, 18 * 65536 / pit_hz, 40e-6);
  EXPECT_EQ(bios_after - bios_before, 18u) << "each tick chained to the BIOS";
  EXPECT_FALSE(hook.ran_with_interrupts_on);
  EXPECT_EQ(r.machine->pic().isr(), 0) << "the BIOS acknowledged every tick";

  // The writes as the chip saw them, in order.
  std::vector<std::pair<uint16_t, uint8_t>> writes;
  for (const Pit::Write& w : r.machine->pit().writes()) writes.emplace_back(w.port, w.value);
  const std::vector<std::pair<uint16_t, uint8_t>> expected = {{0x43, 0x36}, {0x40, 0}, {0x40, 0}};
  EXPECT_EQ(writes, expected);
}

// Channel 0's rate for a divisor and mode: one interrupt every `divisor` input clocks,
// counted from the write of the count; a count of 0 is 65536, in BCD 10000.
struct RateCase {
  const char* name;
  uint8_t control;
  uint16_t count;
  uint32_t clocks;  // between interrupts
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class TimerRate : public testing::TestWithParam<RateCase> {};

TEST_P(TimerRate, InterruptsComeEveryDivisorClocks) {
  const RateCase& c = GetParam();
  constexpr unsigned wanted = 12;
  TickHook hook;
  Nanoseconds programmed_at = 0;
  const host::ViewerRun r = run([&](uint16_t) {
    emupc::Machine& m = host::bound_machine();
    hook.install();
    program_channel0(c.control, c.count);
    programmed_at = m.clock().now();
    hook.times.clear();
    while (hook.times.size() < wanted) poll_keyboard();
    dos_terminate(0);
  });
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.machine->pit().setting(0).divisor, c.clocks);
  const double period_ns = c.clocks / pit_hz * 1e9;
  for (size_t k = 0; k < wanted; ++k) {
    const double due = double(programmed_at) + double(k + 1) * period_ns;
    EXPECT_GE(double(hook.times[k]), due - 5000) << "interrupt " << k + 1;
    EXPECT_LE(double(hook.times[k]), due + double(poll_cost)) << "interrupt " << k + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(DivisorsAndModes, TimerRate,
                         testing::Values(RateCase{"SquareWaveStandard", 0x36, 0x0000, 65536},
                                         RateCase{"SquareWave1193", 0x36, 1193, 1193},
                                         RateCase{"RateGenerator11932", 0x34, 11932, 11932},
                                         RateCase{"ModeSixIsModeTwo", 0x3C, 5000, 5000},
                                         RateCase{"BcdZeroIsTenThousand", 0x37, 0x0000, 10000},
                                         RateCase{"Bcd2500", 0x35, 0x2500, 2500}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// Mode 0 raises one interrupt when its count runs out and none after it. A control word
// that takes a low output high (mode 0 still counting, then mode 2) is a rising edge of
// its own, and the interrupt comes at once.
TEST(Timer, ModeZeroInterruptsOnceAndAControlWordCanRaiseTheOutput) {
  TickHook hook;
  Nanoseconds programmed_at = 0, second_at = 0;
  size_t after_one_shot = 0;
  const host::ViewerRun r = run([&](uint16_t) {
    emupc::Machine& m = host::bound_machine();
    hook.install();
    program_channel0(0x30, 20000);
    programmed_at = m.clock().now();
    hook.times.clear();
    const Nanoseconds until = programmed_at + 200'000'000;  // ten counts' worth
    while (m.clock().now() < until) poll_keyboard();
    after_one_shot = hook.times.size();

    program_channel0(0x30, 0xFFFF);  // output low for 55 ms
    poll_keyboard();
    const size_t before = hook.times.size();
    second_at = m.clock().now();
    interrupts_off();
    port_out8(port(0x43), 0x34);  // output high at once
    interrupts_on();
    poll_keyboard();
    EXPECT_EQ(hook.times.size(), before + 1) << "the control word's edge";
    if (hook.times.size() == before + 1) {
      EXPECT_LE(hook.times.back() - second_at, 3 * poll_cost);
    }
    dos_terminate(0);
  });
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(after_one_shot, 1u);
  ASSERT_FALSE(hook.times.empty());
  EXPECT_NEAR(double(hook.times[0] - programmed_at), 20000 / pit_hz * 1e9, double(poll_cost));
}

// A hook that neither chains nor acknowledges leaves IRQ 0 in service: no further tick
// and no keystroke (IRQ 1 ranks below it) gets through until the program ends the
// interrupt itself. A masked line holds its request until it is unmasked.
TEST(Timer, AnInterruptInServiceBlocksItsLineAndTheLinesBelow) {
  TickHook hook;
  hook.chain = false;
  size_t ticks_while_stuck = 0, keys_while_stuck = 0;
  uint8_t isr_stuck = 0;
  size_t ticks_masked = 0, ticks_on_unmask = 0;
  emupc::MachineConfig config;
  config.keys = {{100'000'000, emupc::keys::character('k')}};
  const host::ViewerRun r = run(
      [&](uint16_t) {
        emupc::Machine& m = host::bound_machine();
        hook.install();
        while (hook.times.empty()) poll_keyboard();
        const Nanoseconds stuck_from = m.clock().now();
        while (m.clock().now() < stuck_from + 300'000'000) poll_keyboard();
        ticks_while_stuck = hook.times.size();
        keys_while_stuck = m.keyboard_bios().keys_buffered();
        isr_stuck = m.pic().isr();

        hook.chain = true;
        port_out8(port(0x20), 0x20);  // the end of interrupt the hook forgot
        EXPECT_EQ(m.keyboard_bios().keys_buffered(), 1u) << "the held keystroke came in";
        const size_t after_eoi = hook.times.size();

        port_out8(port(0x21), uint8_t(m.pic().imr() | 0x01));
        const Nanoseconds masked_from = m.clock().now();
        while (m.clock().now() < masked_from + 200'000'000) poll_keyboard();
        ticks_masked = hook.times.size() - after_eoi;
        port_out8(port(0x21), uint8_t(m.pic().imr() & ~0x01));
        ticks_on_unmask = hook.times.size() - after_eoi;
        hook.remove();
        dos_terminate(0);
      },
      config);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(ticks_while_stuck, 1u);
  EXPECT_EQ(keys_while_stuck, 0u);
  EXPECT_EQ(isr_stuck, 0x01);
  EXPECT_EQ(ticks_masked, 0u);
  EXPECT_EQ(ticks_on_unmask, 1u) << "the held request, once";
}

// The count as a latch takes it: it runs down by one per input clock in mode 2 and by
// two in mode 3, and holds still once latched until both bytes have been read.
TEST(Timer, LatchedCountRunsDownWithTheClock) {
  struct Reading {
    Nanoseconds at;
    uint16_t count;
  };
  std::vector<Reading> mode2, mode3;
  uint16_t held_low = 0, held_high = 0, held_again = 0;
  auto latch = [](std::vector<Reading>& into) {
    emupc::Machine& m = host::bound_machine();
    port_out8(port(0x43), 0x00);
    const Nanoseconds at = m.clock().now();
    const uint8_t lo = port_in8(port(0x40));
    const uint8_t hi = port_in8(port(0x40));
    into.push_back({at, uint16_t(lo | hi << 8)});
  };
  const host::ViewerRun r = run([&](uint16_t) {
    emupc::Machine& m = host::bound_machine();
    program_channel0(0x34, 60000);
    for (int i = 0; i < 5; ++i) {
      latch(mode2);
      const Nanoseconds t = m.clock().now();
      while (m.clock().now() < t + 3'000'000) poll_keyboard();
    }
    program_channel0(0x36, 60000);
    latch(mode3);
    for (int i = 0; i < 100; ++i) poll_keyboard();
    latch(mode3);

    program_channel0(0x34, 0);
    for (int i = 0; i < 10; ++i) poll_keyboard();
    port_out8(port(0x43), 0x00);
    for (int i = 0; i < 100; ++i) poll_keyboard();
    held_low = port_in8(port(0x40));
    port_out8(port(0x43), 0x00);  // a second latch before the first is read: ignored
    for (int i = 0; i < 100; ++i) poll_keyboard();
    held_high = port_in8(port(0x40));
    port_out8(port(0x43), 0x00);
    const uint8_t again_low = port_in8(port(0x40));
    held_again = uint16_t(again_low | port_in8(port(0x40)) << 8);
    program_channel0(0x36, 0);
    dos_terminate(0);
  });
  ASSERT_EQ(r.exit_code, 0);
  for (size_t i = 1; i < mode2.size(); ++i) {
    const double clocks = double(mode2[i].at - mode2[i - 1].at) * pit_hz / 1e9;
    const double fell = double((mode2[i - 1].count - mode2[i].count + 60000) % 60000);
    EXPECT_NEAR(fell, clocks, 2.0) << "reading " << i;
  }
  ASSERT_EQ(mode3.size(), 2u);
  const double clocks = double(mode3[1].at - mode3[0].at) * pit_hz / 1e9;
  EXPECT_NEAR(double(mode3[0].count - mode3[1].count), 2 * clocks, 4.0);
  EXPECT_EQ(mode3[0].count % 2, 0);
  const uint16_t held = uint16_t(held_low | held_high << 8);
  EXPECT_GT(held, held_again) << "the first latch held while time went on";
}

// The BIOS counts the time of day: a day has 1800B0h ticks, and the one that completes
// it starts the count again and sets the midnight flag. It calls INT 1Ch on each tick.
TEST(TimerBios, CountsTheDayAndPassesMidnight) {
  emupc::MachineConfig config;
  config.start_tick_count = 0x1800AE;
  std::vector<uint32_t> seen_by_1c;
  const host::ViewerRun r = run(
      [&](uint16_t) {
        emupc::Machine& m = host::bound_machine();
        const FarPtr hook = m.rom().add("program's user tick hook",
                                        [&](Regs&) { seen_by_1c.push_back(bios_ticks(m)); });
        set_vector(0x1C, hook);
        while (seen_by_1c.size() < 3) poll_keyboard();
        dos_terminate(0);
      },
      config);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(seen_by_1c, (std::vector<uint32_t>{0x1800AF, 0, 1}));
  EXPECT_EQ(r.machine->memory().read8(0x470), 1) << "midnight flag";
  EXPECT_EQ(r.machine->timer_bios().midnight_flag(), 1);

  emupc::MachineConfig beyond;
  beyond.start_tick_count = 0x1800B0;
  EXPECT_THROW({ emupc::Machine too_late(beyond); }, std::invalid_argument);
}

}  // namespace

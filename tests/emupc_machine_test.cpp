// The machine itself: the vector table that INT n follows, the trace of the program's
// calls, and the delivery of interrupts that devices request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emupc/dos/dos.h"
#include "emupc/errors.h"
#include "emupc/machine.h"
#include "emupc/runner.h"
#include "tests/support/emupc.h"

namespace {

using emupc::Machine;
using emupc::TraceEvent;
using namespace emupc_support;

// ---------------------------------------------------------------------------------
// Vector table

TEST(VectorTable, IntCallRunsWhatTheVectorPointsTo) {
  Machine m;
  m.dos().load(exe_of(pattern(64)));
  int hook_calls = 0;
  // The hook lambda holds this by reference, so the hook can be registered while the pointer is
  // still empty, but it must be filled before the first INT 10h reaches the hook.
  FarPtr old_video{};
  const FarPtr hook = m.rom().add("video hook", [&](Regs& r) {
    ++hook_calls;
    m.call_routine(old_video, r);  // chain to what was there
  });

  // DOS function 35h returns the vector numbered in AL in ES:BX, and 25h sets it from DS:DX.
  // Reading comes first: once the hook is installed, the old address is gone from the table.
  Regs r{};
  r.ax = 0x3510;
  m.int_call(0x21, r);
  old_video = FarPtr{r.bx, r.es};
  r = Regs{};
  r.ax = 0x2510;
  r.ds = hook.seg;
  r.dx = hook.off;
  m.int_call(0x21, r);

  r = Regs{};
  r.ah = 0x0F;
  m.int_call(0x10, r);
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(r.al, 0x03) << "the BIOS answered behind the hook";

  r = Regs{};
  r.ax = 0x3510;
  m.int_call(0x21, r);
  EXPECT_EQ(r.es, hook.seg);
  EXPECT_EQ(r.bx, hook.off);

  // The same routine reached through another segment:offset of the same address.
  m.set_vector(0x10, FarPtr{uint16_t(hook.off - 0x10), uint16_t(hook.seg + 1)});
  // Sixteen less in the offset and one more in the segment, worth 16 bytes, cancel out, so the
  // routine has to be found by its address rather than by the exact pair.
  m.int_call(0x10, r);
  EXPECT_EQ(hook_calls, 2);

  m.set_vector(0x10, FarPtr{0x1234, 0x5678});
  // A plain EXPECT_THROW could not look at the text, which must name the interrupt and the target
  // as segment:offset. FarPtr takes the offset first, so {1234h, 5678h} reads 5678:1234.
  try {
    m.int_call(0x10, r);
    ADD_FAILURE() << "a vector into nowhere ran";
  } catch (const emupc::EmulationError& e) {
    EXPECT_NE(std::string(e.what()).find("INT 10h"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("5678:1234"), std::string::npos) << e.what();
  }
  EXPECT_THROW(m.int_call(0x61, r), emupc::EmulationError) << "user vectors start empty";
}

// ---------------------------------------------------------------------------------
// Trace

TEST(Trace, RecordsTheProgramsCallsInOrderAndNothingOfTheBios) {
  Machine m;
  const emupc::LoadedProgram p = m.dos().load(exe_of(pattern(64)));
  emupc::run_loaded(m, [&](uint16_t) {
    m.out16(0x3C4, 0x0F02);
    m.in8(0x0278);
    Regs r{};
    r.ax = 0x1B00;
    r.es = p.image_segment;
    m.int_call(0x10, r);  // the BIOS reads the data area and writes 64 bytes: no events
    // A store to memory leaves no event either: the six counted below are three port accesses and
    // three interrupt calls.
    m.write8(p.image_segment, 0x100, 1);
    r = Regs{};
    r.ah = 0x40;
    r.bx = 2;
    m.int_call(0x21, r);
    m.out8(0x43, 0x36);
    r = Regs{};
    r.ax = 0x4C00;
    m.int_call(0x21, r);
  });
  const std::vector<TraceEvent>& e = m.trace().events();
  ASSERT_EQ(e.size(), 6u) << m.trace().text();
  EXPECT_EQ(e[0].kind, TraceEvent::Kind::port_out16);
  EXPECT_EQ(e[0].port, 0x3C4);
  EXPECT_EQ(e[0].value, 0x0F02);
  EXPECT_EQ(e[1].kind, TraceEvent::Kind::port_in8);
  EXPECT_EQ(e[1].port, 0x0278);
  EXPECT_EQ(e[1].value, 0xFF) << "nothing decodes the port";
  EXPECT_EQ(e[2].kind, TraceEvent::Kind::interrupt);
  EXPECT_EQ(e[2].vector, 0x10);
  EXPECT_EQ(e[2].in.ax, 0x1B00);
  // AH keeps the function number and AL comes back as 1Bh, the sign that function 1Bh is
  // supported; the event therefore holds the registers from both before and after the call.
  EXPECT_EQ(e[2].out.ax, 0x1B1B);
  EXPECT_EQ(e[3].vector, 0x21);
  EXPECT_EQ(e[3].in.ah, 0x40);
  EXPECT_EQ(e[4].kind, TraceEvent::Kind::port_out8);
  EXPECT_EQ(e[4].port, 0x43);
  EXPECT_EQ(e[4].value, 0x36);
  EXPECT_EQ(e[5].in.ax, 0x4C00);
  EXPECT_FALSE(e[5].returned);
  for (size_t i = 1; i < e.size(); ++i) EXPECT_GT(e[i].time, e[i - 1].time) << "time moves on";
}

// ---------------------------------------------------------------------------------
// Clock and interrupt delivery

TEST(Interrupts, ADueRequestRunsTheVectorTheProgramSetOnceInterruptsAreOn) {
  Machine m;
  m.dos().load(exe_of(pattern(64)));
  struct OneShot : emupc::TimedDevice {
    Machine& machine;
    emupc::Nanoseconds due;
    bool fired = false;
    OneShot(Machine& mm, emupc::Nanoseconds at_time) : machine(mm), due(at_time) {}
    void advance_to(emupc::Nanoseconds now) override {
      // The clock may step past the due time, hence >= and not ==; fired keeps later advances from
      // requesting again.
      if (!fired && now >= due) {
        fired = true;
        machine.request_interrupt(0x08);
      }
    }
  } timer(m, 50000);
  m.clock().attach(timer);

  int ticks = 0;
  FarPtr chained{};
  const FarPtr handler = m.rom().add("tick counter", [&](Regs& r) {
    ++ticks;
    EXPECT_FALSE(m.interrupts_enabled()) << "handlers run with interrupts off";
    m.call_routine(chained, r);
  });
  emupc::run_loaded(m, [&](uint16_t) {
    Regs r{};
    r.ax = 0x3508;
    m.int_call(0x21, r);
    chained = FarPtr{r.bx, r.es};
    r = Regs{};
    r.ax = 0x2508;
    r.ds = handler.seg;
    r.dx = handler.off;
    m.int_call(0x21, r);

    // The request falls due at 50000 ns, so the hook has to be in place and interrupts off before
    // then; an earlier request would be delivered at once and spoil the count of zero.
    m.cli();
    while (m.clock().now() < 100000) m.in8(0x3DA);
    EXPECT_EQ(ticks, 0) << "held while interrupts are off";
    m.sti();
    EXPECT_EQ(ticks, 1) << "delivered at the end of STI";
    while (m.clock().now() < 200000) m.in8(0x3DA);
    EXPECT_EQ(ticks, 1) << "one request, one interrupt";
    r = Regs{};
    r.ax = 0x4C00;
    m.int_call(0x21, r);
  });
  size_t hardware = 0;
  for (const TraceEvent& e : m.trace().events())
    if (e.kind == TraceEvent::Kind::hardware_interrupt) {
      ++hardware;
      EXPECT_EQ(e.vector, 0x08);
      // The event carries the time of delivery, after STI, not the 50000 ns at which the device
      // asked.
      EXPECT_GE(e.time, 100000u);
    }
  EXPECT_EQ(hardware, 1u);
}

}  // namespace

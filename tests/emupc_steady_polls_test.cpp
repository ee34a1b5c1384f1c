// Poll loops moved on in one step: a whole run of the viewer with the steps shows the
// same picture, makes every operation other than its status polls with the same values
// at the same virtual times, and ends as the run without them, in far fewer polls.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "emupc/keyboard.h"
#include "emupc/machine.h"
#include "emupc/retrace_watch.h"
#include "emupc/steady_polls.h"
#include "emupc/vga/core.h"
#include "tests/support/operator_cases.h"
#include "tests/support/svga_cases.h"
#include "tests/support/viewer_run.h"
#include "viewer_host/run_viewer.h"
#include "viewer_host/stub_start.h"

namespace {

using emupc::TraceEvent;

struct PollCase {
  const char* name;
  std::vector<uint8_t> (*file)();
  emupc::MachineConfig (*machine)();
  const char* tail;
};

void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

emupc::MachineConfig escape_later(emupc::MachineConfig c) {
  c.keys = {{700'000'000, emupc::keys::escape}};
  return c;
}

const PollCase poll_cases[] = {
    {"Vga12", [] { return cases::operator_picture_file(cases::OperatorPicture::shipped_12); },
     [] { return escape_later({}); }, ""},
    {"Vga10TimeLimit",
     [] { return cases::operator_picture_file(cases::OperatorPicture::shipped_10); },
     [] { return emupc::MachineConfig{}; }, "/T1"},
    {"Ega10", [] { return cases::operator_picture_file(cases::OperatorPicture::shipped_10); },
     [] {
       emupc::MachineConfig c;
       c.adapter = emupc::AdapterKind::ega_colour;
       return escape_later(c);
     },
     ""},
    {"Et4000Line256",
     [] {
       return svga::picture_file({640, 480, true, format::chipset::et4000, 0x2E});
     },
     [] {
       emupc::MachineConfig c;
       c.chipset = emupc::ChipsetKind::et4000;
       c.video_memory_kb = 1024;
       return escape_later(c);
     },
     ""},
    // Register blocks after which the status port never shows a retrace: the waits
    // give up after their timer ticks.
    {"CrtcAt3B4",
     [] { return testing_support::small_picture(0x92, false, cases::Retrace::crtc_at_3b4); },
     [] { return emupc::MachineConfig{}; }, "/T1"},
    {"NoRetraceLine",
     [] { return testing_support::small_picture(0x92, false, cases::Retrace::no_retrace_line); },
     [] { return emupc::MachineConfig{}; }, "/T1"},
};

bool is_status_read(const TraceEvent& e) {
  return e.kind == TraceEvent::Kind::port_in8 && emupc::RetraceWatch::is_status_port(e.port);
}

// Everything but the status polls, with its time, in one comparable line each.
std::vector<std::string> other_events(const emupc::Trace& trace) {
  std::vector<std::string> lines;
  for (const TraceEvent& e : trace.events())
    if (!is_status_read(e)) lines.push_back(std::to_string(e.time) + " " + emupc::describe(e));
  return lines;
}

// The status polls by their time: those of a run with steps are some of those of the
// run without, at the same times and with the same values.
using StatusReads = std::map<emupc::Nanoseconds, std::pair<uint16_t, uint16_t>>;
StatusReads status_reads(const emupc::Trace& trace) {
  StatusReads reads;
  for (const TraceEvent& e : trace.events())
    if (is_status_read(e)) reads[e.time] = {e.port, e.value};
  return reads;
}

struct Observed {
  host::ViewerRun run;
  std::vector<uint8_t> screen_at_key_wait;  // video memory when the viewer first asks for a key
};

Observed run_once(const PollCase& c, emupc::PollSteps rule) {
  host::ViewerRunOptions options;
  options.machine = c.machine();
  options.machine.poll_steps = rule;
  options.load.tail = emupc::command_tail(c.tail);
  Observed seen;
  size_t looked_at = 0;
  const std::vector<uint8_t> file = c.file();
  seen.run = host::run_with_entry(file, options, [&](uint16_t psp) {
    emupc::Machine& m = host::bound_machine();
    m.set_time_hook([&] {
      if (!seen.screen_at_key_wait.empty()) return;
      const std::vector<TraceEvent>& events = m.trace().events();
      for (; looked_at < events.size(); ++looked_at) {
        const TraceEvent& e = events[looked_at];
        if (e.kind != TraceEvent::Kind::interrupt || e.vector != 0x16) continue;
        const emupc::VgaMemory& vm = m.vga()->memory();
        for (uint32_t a = 0; a < vm.linear_bytes(); ++a)
          seen.screen_at_key_wait.push_back(vm.peek_linear(a));
        return;
      }
    });
    host::stub_start(psp);
  });
  return seen;
}

class SteadyPollRun : public testing::TestWithParam<PollCase> {};

TEST_P(SteadyPollRun, SameRunInFewerPolls) {
  const Observed plain = run_once(GetParam(), emupc::PollSteps::none);
  ASSERT_TRUE(plain.run.exit_code.has_value())
      << plain.run.guard_violation << plain.run.wait_expired;
  ASSERT_FALSE(plain.screen_at_key_wait.empty()) << "the viewer never asked for a key";
  const StatusReads polls = status_reads(plain.run.trace);
  // The fewest polls the rule takes out: four fifths and more moved on within the same
  // value; 49 in 50 across the display-enable changes of the lines.
  const std::pair<emupc::PollSteps, size_t> rules[] = {{emupc::PollSteps::same_value, 5},
                                                       {emupc::PollSteps::seen_changes, 50}};
  for (const auto& [rule, fewer] : rules) {
    SCOPED_TRACE(rule == emupc::PollSteps::same_value ? "same value" : "seen changes");
    const Observed stepped = run_once(GetParam(), rule);
    EXPECT_EQ(stepped.run.exit_code, plain.run.exit_code);
    EXPECT_EQ(stepped.run.stderr_bytes, plain.run.stderr_bytes);
    EXPECT_EQ(stepped.run.wait_expired, plain.run.wait_expired);
    EXPECT_EQ(stepped.run.machine->clock().now(), plain.run.machine->clock().now());
    EXPECT_EQ(other_events(stepped.run.trace), other_events(plain.run.trace));
    EXPECT_TRUE(stepped.screen_at_key_wait == plain.screen_at_key_wait);
    const StatusReads stepped_polls = status_reads(stepped.run.trace);
    size_t differing = 0;
    for (const auto& [time, read] : stepped_polls) {
      const auto it = polls.find(time);
      differing += it == polls.end() || it->second != read;
    }
    EXPECT_EQ(differing, 0u) << "of " << stepped_polls.size() << " polls";
    EXPECT_LT(stepped_polls.size() * fewer, polls.size())
        << stepped_polls.size() << " of " << polls.size() << " polls";
  }
}

INSTANTIATE_TEST_SUITE_P(Viewer, SteadyPollRun, testing::ValuesIn(poll_cases),
                         [](const testing::TestParamInfo<PollCase>& param) {
                           return std::string(param.param.name);
                         });

// A poll of a status port that never changes (the CRTC moved to 3B4h, 3DAh floats) is
// moved on in steps, and still ends when the retrace watch gives it up, at the time it
// would without them.
TEST(SteadyPolls, APollThatNeverSeesARetraceStillEnds) {
  for (const emupc::PollSteps rule : {emupc::PollSteps::none, emupc::PollSteps::seen_changes}) {
    emupc::MachineConfig c;
    c.poll_steps = rule;
    c.retrace_wait_limit_ns = 100'000'000;
    emupc::Machine m(c);
    m.out8(0x3C2, uint8_t(m.in8(0x3CC) & ~0x01));
    unsigned polls = 0;
    try {
      for (;; ++polls) {
        m.in8(0x3DA);
        m.read8(0x0040, 0x006C);
      }
    } catch (const emupc::RetraceWaitExpired&) {
    }
    EXPECT_GE(m.clock().now(), c.retrace_wait_limit_ns);
    EXPECT_LT(m.clock().now(), c.retrace_wait_limit_ns + emupc::SteadyPolls::longest_step + 2000);
    if (rule == emupc::PollSteps::none) {
      EXPECT_GT(polls, 70'000u);
    } else {
      EXPECT_LT(polls, 2'000u);
    }
  }
}

// A status value that lasts less than two cycles is not seen by every poll: a loop may
// see the values on either side of it one after the other, a change it was never seen
// to go on after. Here the line before the vertical retrace ends in a blank of two
// characters, shorter than a poll: the loop waits for a retrace that begins straight
// after the display, and goes on when the poll caught the blank first. A step must not
// run over such a blank, or it moves on past the frame the polls would have ended in.
TEST(SteadyPolls, AValueShorterThanTwoCyclesEndsTheStep) {
  using emupc::VgaCrtc;
  static constexpr unsigned blank_characters = 2;
  struct Outcome {
    std::optional<emupc::Nanoseconds> ended;  // when the loop saw display then retrace
    unsigned blank_then_retrace = 0;          // retraces it went on after (plain run)
  };
  auto run = [](emupc::PollSteps rule) {
    emupc::MachineConfig c;
    c.poll_steps = rule;
    emupc::Machine m(c);
    auto crtc = [&](uint8_t index) {
      m.out8(0x3D4, index);
      return m.in8(0x3D5);
    };
    auto set_crtc = [&](uint8_t index, uint8_t value) {
      m.out8(0x3D4, index);
      m.out8(0x3D5, value);
    };
    set_crtc(VgaCrtc::retrace_end_index, uint8_t(crtc(VgaCrtc::retrace_end_index) & 0x7F));
    const emupc::VgaFrameTiming before = m.vga()->timing();
    set_crtc(VgaCrtc::horizontal_display_end_index,
             uint8_t(before.characters_per_line - blank_characters - 1));
    set_crtc(VgaCrtc::retrace_start_index, uint8_t(before.display_lines));
    const emupc::VgaFrameTiming t = m.vga()->timing();
    EXPECT_EQ(t.characters_per_line - t.display_characters, blank_characters);
    EXPECT_EQ(t.retrace_start, t.display_lines);
    EXPECT_LT(t.character_ns * blank_characters, emupc::cost::port_access);

    Outcome seen;
    // Two reads of plain memory put the polls where the last poll before the first
    // retrace falls in the blank and the one before the next retrace does not.
    for (int i = 0; i < 2; ++i) m.read8(0x0040, 0x006C);
    uint8_t last = m.in8(0x3DA) & 0x09;
    while (m.clock().now() < 400'000'000) {
      const uint8_t value = m.in8(0x3DA) & 0x09;
      if (value == 0x09 && last == 0x00) {
        seen.ended = m.clock().now();
        break;
      }
      seen.blank_then_retrace += value == 0x09 && last == 0x01;
      last = value;
    }
    return seen;
  };
  const Outcome plain = run(emupc::PollSteps::none);
  ASSERT_TRUE(plain.ended.has_value()) << "no poll missed the blank";
  ASSERT_GT(plain.blank_then_retrace, 0u) << "the first retrace ended the loop";
  for (const emupc::PollSteps rule :
       {emupc::PollSteps::same_value, emupc::PollSteps::seen_changes}) {
    EXPECT_EQ(run(rule).ended, plain.ended)
        << (rule == emupc::PollSteps::same_value ? "same value" : "seen changes");
  }
}

// A loop is steady after two cycles of the same reads; the value changes it goes on
// after are those it was seen to go on after, under the rule that allows them.
TEST(SteadyPolls, SteadyAfterTwoCyclesOfTheSameReads) {
  using Read = emupc::SteadyPolls::Read;
  const Read s0{true, 0x3DA, 0x00, 1, 1000}, s1{true, 0x3DA, 0x01, 1, 1000};
  const Read mono{true, 0x3BA, 0x00, 1, 1000};
  const Read tick{false, 0x46C, 0x12, 1, 250}, next_tick{false, 0x46C, 0x13, 1, 250};
  struct Query {
    uint8_t from, to;
    bool same_value, seen_changes;  // whether the loop goes on, under each rule
  };
  struct Case {
    const char* name;
    std::vector<Read> reads;
    bool steady;
    std::vector<Query> queries;
  };
  const std::vector<Case> table = {
      {"two equal cycles", {s0, tick, s0, tick}, true, {{0, 0, true, true}, {0, 1, false, false}}},
      {"one cycle", {s0, tick}, false, {}},
      {"the tick moved", {s0, tick, s0, next_tick}, false, {}},
      {"the other status port", {s0, tick, mono, tick}, false, {}},
      {"a change of the display-enable bit",
       {s1, tick, s0, tick},
       true,
       {{1, 0, false, true}, {0, 0, false, false}, {0, 1, false, false}}},
      {"both ways and repeated",
       {s0, tick, s0, tick, s1, tick, s1, tick, s0, tick},
       true,
       {{0, 0, true, true},
        {1, 1, true, true},
        {0, 1, false, true},
        {1, 0, false, true},
        {0, 8, false, false}}},
  };
  for (const Case& c : table) {
    for (const emupc::PollSteps rule :
         {emupc::PollSteps::same_value, emupc::PollSteps::seen_changes}) {
      emupc::SteadyPolls polls(rule);
      for (const Read& r : c.reads) polls.read(r);
      polls.close_cycle();
      EXPECT_EQ(polls.steady(0x3DA), c.steady) << c.name;
      for (const Query& q : c.queries)
        EXPECT_EQ(polls.goes_on(q.from, q.to),
                  rule == emupc::PollSteps::same_value ? q.same_value : q.seen_changes)
            << c.name << ": " << int(q.from) << " to " << int(q.to);
      polls.other_operation();
      EXPECT_FALSE(polls.steady(0x3DA)) << c.name << ", after another operation";
    }
  }
}

// Whole cycles, all ending before the horizon, and no more than the longest step.
TEST(SteadyPolls, StepsWholeCyclesBeforeTheHorizon) {
  emupc::SteadyPolls polls(emupc::PollSteps::same_value);
  const emupc::SteadyPolls::Read status{true, 0x3DA, 0x00, 1, 1000}, tick{false, 0x46C, 0, 1, 250};
  for (int i = 0; i < 2; ++i) {
    polls.read(status);
    polls.read(tick);
  }
  polls.close_cycle();
  ASSERT_EQ(polls.cycle_ns(), 1250u);
  struct Case {
    emupc::Nanoseconds now, horizon, step;
  };
  const Case table[] = {
      {0, 10'000, 7 * 1250},
      {0, 8751, 7 * 1250},
      {0, 8750, 6 * 1250},
      {5000, 6250, 0},
      {5000, 6251, 1250},
      {5000, 4000, 0},
      {0, 10'000'000, emupc::SteadyPolls::longest_step / 1250 * 1250},
  };
  for (const Case& c : table)
    EXPECT_EQ(polls.step(c.now, c.horizon), c.step) << c.now << " to " << c.horizon;
}

}  // namespace

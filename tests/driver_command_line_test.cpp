// The command tail on the emulated PC: time limits, refusals, the key list position,
// and a tail that DOS did not end with a carriage return.
#include <gtest/gtest.h>

#include <string>

#include "builder/picture_file.h"
#include "driver/command_line.h"
#include "driver/driver.h"
#include "driver/program_end.h"
#include "platform/platform.h"
#include "tests/support/viewer_run.h"
#include "tests/support/whole_run_cases.h"

using emupc::TraceEvent;
using testing_support::state_after;

namespace {

constexpr const char* switches_refused =
    "\r\n/F and /N switches not supported for graphics images.\r\n";
constexpr const char* timer_refused = "\r\nTimer value out of range (1-3600).\r\n";

struct TailCase {
  const char* name;
  const char* tail;  // as it stands at PSP:81h, without the carriage return
  uint16_t ticks;    // timer_ticks afterwards (1: no time limit)
  int key_list;      // offset of the key list in the PSP, 0 = none
  const char* message;
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

const TailCase tail_cases[] = {
    {"Empty", "", 1, 0, ""},
    {"T1", " /T1", 18, 0, ""},
    {"LowerCaseT5", " /t5", 91, 0, ""},
    {"T5", " /T5", 91, 0, ""},
    {"T00005", " /T00005", 91, 0, ""},
    {"T10", " /T10", 182, 0, ""},
    {"T3600", " /T3600", 65520, 0, ""},
    {"T3Comma600", " /T3,600", 65520, 0, ""},
    {"T0Comma0Comma5", " /T0,0,5", 91, 0, ""},
    {"T1000Comma0", " /T1000,0", 18200, 0, ""},
    {"T5X", " /T5X", 91, 0, ""},
    {"T1Comma0000", " /T1,0000", 1, 0, timer_refused},
    {"T12345", " /T12345", 1, 0, timer_refused},
    {"T05000", " /T05000", 1, 0, timer_refused},
    {"T9999", " /T9999", 1, 0, timer_refused},
    {"T3601", " /T3601", 1, 0, timer_refused},
    {"TWithoutNumber", " /T", 1, 0, timer_refused},
    {"T0", " /T0", 1, 0, timer_refused},
    {"TBlank5", " /T 5", 1, 0, timer_refused},
    {"TMinus5", " /T-5", 1, 0, timer_refused},
    {"T0ThenT5", " /T0 /T5", 1, 0, timer_refused},
    {"FInsideWord", " X/FY", 1, 0, switches_refused},
    {"KThenF", " /K/F", 1, 0x84, switches_refused},
    {"LowerCaseN", " /n", 1, 0, switches_refused},
    {"T99999ThenF", " /T99999 /F", 1, 0, switches_refused},  // the first pass wins
    {"KABThenT5", " /KAB/T5", 91, 0x84, ""},
    {"KABThenKCD", " /KAB /KCD", 1, 0x84, ""},
    {"KWithoutKeys", " /K", 1, 0x84, ""},
};

class CommandTail : public testing::TestWithParam<TailCase> {};

// Parses the tail with the start of the load image guarded from `guard_from` on. Its
// first word is the quiet-mode marker, which a refusal reads.
host::ViewerRun parse(const std::string& tail, emupc::TailEnd end = emupc::TailEnd::carriage_return,
                      uint16_t guard_from = 2) {
  host::ViewerRunOptions options;
  options.load.tail = tail;
  options.load.tail_end = end;
  return host::run_with_entry(
      builder::wrap_payload(cases::small_payload(0x92, false)), options,
      [guard_from](uint16_t psp) {
        emupc::Machine& m = host::bound_machine();
        const uint32_t image = emupc::Memory::linear(uint16_t(psp + 0x10), 0);
        m.guards().add({image + guard_from, image + 16, "load image behind the tail", false});
        state().driver.psp_segment = psp;
        parse_command_line();
        end_program();
      });
}

std::vector<std::pair<uint16_t, uint16_t>> port_writes(const emupc::Trace& trace) {
  std::vector<std::pair<uint16_t, uint16_t>> writes;
  for (const TraceEvent& e : trace.events())
    if (e.kind == TraceEvent::Kind::port_out8) writes.emplace_back(e.port, e.value);
  return writes;
}

TEST_P(CommandTail, GivesTicksKeyListOrRefusal) {
  const TailCase& c = GetParam();
  const host::ViewerRun run = parse(c.tail);
  ASSERT_TRUE(run.exit_code.has_value()) << run.guard_violation;
  const bool refused = *c.message != '\0';
  EXPECT_EQ(*run.exit_code, refused ? 255 : 0);
  EXPECT_EQ(run.stderr_bytes, c.message);
  const ViewerState st = state_after(run);
  if (!refused) {
    EXPECT_EQ(st.command_line.timer_ticks, c.ticks);
  }
  EXPECT_EQ(st.command_line.key_list_ptr, c.key_list);

  // Timer channel 0 is set back to its standard rate only for an accepted limit.
  const std::vector<std::pair<uint16_t, uint16_t>> pit = {{0x43, 0x36}, {0x40, 0}, {0x40, 0}};
  if (!refused && c.ticks != 1)
    EXPECT_EQ(port_writes(run.trace), pit);
  else
    EXPECT_TRUE(port_writes(run.trace).empty());
}

INSTANTIATE_TEST_SUITE_P(Switches, CommandTail, testing::ValuesIn(tail_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(CommandTail, UpperCasesTheTailInPlaceUpToTheCarriageReturn) {
  const host::ViewerRun run = parse(" /kyn x");
  ASSERT_EQ(run.exit_code, 0);
  const uint16_t psp = run.machine->dos().program()->psp;
  std::string tail;
  for (uint16_t at = 0x81; at < 0x89; ++at) tail += char(run.machine->memory().far_read8(psp, at));
  EXPECT_EQ(tail, " /KYN X\r");
}

// DOS always ends the tail with a carriage return; without one, the scans stop at the
// end of the prefix instead of running into the load image.
TEST(CommandTail, WithoutCarriageReturnStopsAtTheEndOfThePrefix) {
  const struct {
    std::string tail;
    uint16_t ticks;
  } cases[] = {
      {std::string(127, 'a'), 1},
      {std::string(124, ' ') + "/T5", 91},
      {std::string(125, ' ') + "/T", 0},  // no digit: refused
  };
  for (const auto& c : cases) {
    const host::ViewerRun run = parse(c.tail, emupc::TailEnd::none, c.ticks == 0 ? 2 : 0);
    ASSERT_TRUE(run.exit_code.has_value()) << run.guard_violation;
    if (c.ticks == 0) {
      EXPECT_EQ(run.stderr_bytes, timer_refused);
    } else {
      EXPECT_EQ(*run.exit_code, 0);
      EXPECT_EQ(state_after(run).command_line.timer_ticks, c.ticks);
    }
  }
}

}  // namespace

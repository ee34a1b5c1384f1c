// The viewer core's main sequence, error exit and memory set-up on the emulated PC.
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/viewer_state.h"
#include "builder/picture_file.h"
#include "driver/program_end.h"
#include "driver/resident.h"
#include "payload/picture_header.h"
#include "platform/platform.h"
#include "tests/support/viewer_run.h"
#include "tests/support/whole_run_cases.h"

using emupc::AdapterKind;
using emupc::TraceEvent;
using testing_support::adapter_for_dosbox_machine;
using testing_support::interrupt_calls;
using testing_support::state_after;

namespace cases {
void PrintTo(const WholeRunCase& c, std::ostream* os) { *os << c.name; }
}  // namespace cases

namespace {

std::vector<uint8_t> picture(uint8_t mode_byte, bool colours_256 = false) {
  return builder::wrap_payload(cases::small_payload(mode_byte, colours_256));
}

bool is_memory_call(const TraceEvent& e) {
  return e.kind == TraceEvent::Kind::interrupt && e.vector == 0x21 &&
         (e.in.ah == 0x48 || e.in.ah == 0x49 || e.in.ah == 0x4A);
}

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
  const host::ViewerRun run = host::run_viewer(picture(c.mode_byte, c.colours_256), options);

  EXPECT_EQ(run.guard_violation, "");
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

// The empty line of a refusal is a write of no bytes followed by the line end.
TEST(ErrorExit, WritesEmptyLineThenMessageWithTwoWritesEach) {
  host::ViewerRunOptions options;
  options.machine.adapter = AdapterKind::cga;
  const host::ViewerRun run = host::run_viewer(picture(0x10), options);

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

// Refusals that DOSBox cannot show: adapters and displays it does not offer.
struct AdapterCase {
  const char* name;
  AdapterKind adapter;
  uint8_t mode_byte;
  bool colours_256;
  bool ega_inactive;  // bit 3 of the EGA information byte: another adapter is active
  int exit_code;
  const char* message;
};

void PrintTo(const AdapterCase& c, std::ostream* os) { *os << c.name; }

class Requirements : public testing::TestWithParam<AdapterCase> {};

TEST_P(Requirements, RefuseInTheirOrder) {
  const AdapterCase& c = GetParam();
  host::ViewerRunOptions options;
  options.machine.adapter = c.adapter;
  options.load.tail = emupc::command_tail("/T1");  // a shown picture stays one second
  options.guard_beyond_image = true;
  const bool inactive = c.ega_inactive;
  const host::ViewerRun run =
      host::run_with_entry(picture(c.mode_byte, c.colours_256), options, [inactive](uint16_t psp) {
        if (inactive) {
          emupc::Memory& mem = host::bound_machine().memory();
          mem.write8(0x487, uint8_t(mem.read8(0x487) | 0x08));
        }
        viewer_main(psp);
      });
  ASSERT_TRUE(run.exit_code.has_value()) << run.guard_violation;
  EXPECT_EQ(*run.exit_code, c.exit_code);
  EXPECT_EQ(run.stderr_bytes, c.message);
}

#define REFUSED(text) 255, "\r\n" text "\r\n"
const AdapterCase adapter_cases[] = {
    {"NoAdapter", AdapterKind::none, 0x10, false, false, REFUSED("EGA required.")},
    {"Mda", AdapterKind::mda, 0x0F, false, false, REFUSED("EGA required.")},
    {"EgaNotActive", AdapterKind::ega_colour, 0x10, false, true, REFUSED("EGA required.")},
    {"VgaNotActive", AdapterKind::vga, 0x12, false, true, REFUSED("EGA required.")},
    {"MonoEgaMode10", AdapterKind::ega_mono, 0x90, false, false, REFUSED("Color mode required.")},
    {"MonoEgaMode12ColourBeforeVga", AdapterKind::ega_mono, 0x92, false, false,
     REFUSED("Color mode required.")},
    {"MonoEgaMode0F", AdapterKind::ega_mono, 0x8F, false, false, 0, ""},
    {"EgaMode10", AdapterKind::ega_colour, 0x90, false, false, 0, ""},
    {"EgaMode0D", AdapterKind::ega_colour, 0x0D, false, false, 0, ""},
    {"VgaMode13With256Block", AdapterKind::vga, 0x93, true, false, 0, ""},
    {"VgaMode12", AdapterKind::vga, 0x92, false, false, 0, ""},
    // Without bit 7 the register block copy stays zero: no 256-colour bit to refuse.
    {"EgaMode10NoBlock", AdapterKind::ega_colour, 0x10, true, false, 0, ""},
};
#undef REFUSED

INSTANTIATE_TEST_SUITE_P(AdaptersAndModes, Requirements, testing::ValuesIn(adapter_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

// setup_work_buffer on its own: the driver reaches it only for line-coded pictures.
struct MemoryCase {
  const char* name;
  bool refuse_resize;
  bool refuse_allocate;
  bool refuse_afterwards;  // an error exit once the buffer exists
  uint16_t width;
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
  EXPECT_EQ(resize[0].in.bx, pages * 32 + 16);

  const std::vector<TraceEvent> allocate = run.trace.interrupts(0x21, 0x48);
  const std::vector<TraceEvent> release = run.trace.interrupts(0x21, 0x49);
  if (c.refuse_resize || c.refuse_allocate) {
    EXPECT_EQ(*run.exit_code, 255);
    EXPECT_EQ(run.stderr_bytes, "\r\nInsufficient memory.\r\n");
    EXPECT_EQ(st.driver.work_segment, 0);
    EXPECT_EQ(allocate.size(), c.refuse_resize ? 0u : 1u);
    EXPECT_TRUE(release.empty());
    return;
  }
  ASSERT_EQ(allocate.size(), 1u);
  // (width + 800) in 16 bits, in paragraphs, plus 16.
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
    {"WidthWrapsIn16Bits", false, false, false, 65535},
    {"RefusalAfterwardsFreesBuffer", false, false, true, 1024},
    {"ResizeRefused", true, false, false, 640},
    {"AllocationRefused", false, true, false, 640},
};

INSTANTIATE_TEST_SUITE_P(DosMemoryReplies, WorkBuffer, testing::ValuesIn(memory_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace

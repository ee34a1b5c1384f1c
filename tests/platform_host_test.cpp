// The host platform layer: the viewer core's seam bound to the emulated PC. A real
// picture executable (the DOS stub with a payload) is loaded, and entry functions of
// these tests call the seam as the core would.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "base/viewer_state.h"
#include "builder/picture_file.h"
#include "emupc/errors.h"
#include "emupc/machine.h"
#include "payload/layout.h"
#include "platform/platform.h"
#include "tests/support/whole_run_cases.h"
#include "viewer_host/binding.h"
#include "viewer_host/run_viewer.h"

namespace {

using emupc::TraceEvent;

std::vector<uint8_t> picture_file() {
  return builder::wrap_payload(cases::small_payload(0x92, false));
}

uint16_t exe_page_count(const std::vector<uint8_t>& file) {
  return uint16_t(file[4] | file[5] << 8);
}

// The state record is the stub's data area as loaded: the file's bytes at the code
// segment, offset 3, seen and changed in place.
TEST(HostPlatform, StateIsTheLoadedRecordInEmulatedMemory) {
  const std::vector<uint8_t> file = picture_file();
  const host::ViewerRun run = host::run_with_entry(file, {}, [&](uint16_t) {
    emupc::Machine& m = host::bound_machine();
    const uint16_t cs = m.dos().program()->cs;
    ViewerState& st = state();
    EXPECT_EQ(st.driver.image_pages, exe_page_count(file)) << "the builder's page count";
    EXPECT_EQ(st.command_line.timer_ticks, initial_state.command_line.timer_ticks);
    EXPECT_EQ(std::memcmp(st.command_line.timer_digits, "TICK", 4), 0);
    EXPECT_EQ(st.resident.plane_segments[3], screen_segment);
    EXPECT_EQ(st.adapter.current_bank, 0xFFFF);
    EXPECT_EQ(st.display.colours_in_mode, 0xFFFF);

    const uint16_t exit_code_at =
        uint16_t(layout::state_offset + offsetof(ViewerState, driver.exit_code));
    st.driver.exit_code = 0x5A;
    EXPECT_EQ(far_read8(cs, exit_code_at), 0x5A) << "written through the record, read at CS";
    far_write16(cs, uint16_t(layout::state_offset + offsetof(ViewerState, wait.tick_count)),
                0x1234);
    EXPECT_EQ(st.wait.tick_count, 0x1234) << "written at CS, read through the record";
    dos_terminate(st.driver.exit_code);
  });
  EXPECT_EQ(run.exit_code, 0x5A);
  const std::vector<TraceEvent> ends = run.trace.interrupts(0x21, 0x4C);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].in.ax, 0x4C5A);
  EXPECT_FALSE(ends[0].returned);
}

// Real-mode addresses for the core's data: its own data from the code segment, other
// emulated memory by normalised segment, host texts through the bounce area, which
// DOS then reads exactly as far as it is asked.
TEST(HostPlatform, DataAddressesReachTheSameBytesFromRealMode) {
  static constexpr char message[] = {'E', 'G', 'A', ' ', 'r', 'e', 'q'};
  static constexpr char line_end[2] = {0x0D, 0x0A};
  const host::ViewerRun run = host::run_with_entry(picture_file(), {}, [&](uint16_t psp) {
    emupc::Machine& m = host::bound_machine();
    const uint16_t cs = m.dos().program()->cs;

    const FarPtr buffer =
        data_address(state().payload.register_block, format::register_block_bytes);
    EXPECT_EQ(buffer.seg, cs);
    EXPECT_EQ(buffer.off, layout::state_offset + offsetof(ViewerState, payload.register_block));

    const uint8_t* tail = m.memory().host_pointer(uint32_t(psp) * 16 + 0x81, 1);
    const FarPtr tail_at = data_address(tail, 1);
    EXPECT_EQ(emupc::Memory::linear(tail_at), uint32_t(psp) * 16 + 0x81);
    EXPECT_LT(tail_at.off, 16) << "outside the code segment's 64K: normalised";

    const FarPtr text = data_address(message, sizeof message);
    const FarPtr ends = data_address(line_end, sizeof line_end);
    EXPECT_EQ(data_address(message, 3).seg, text.seg) << "one window per host object";
    EXPECT_NE(ends.seg, text.seg);
    EXPECT_EQ(text.seg & 0xF000, 0xE000) << "in the option-ROM area";
    EXPECT_EQ(far_read8(text.seg, uint16_t(text.off + 4)), 'r');
    EXPECT_EQ(far_read8(text.seg, uint16_t(text.off + sizeof message)), 0xFF)
        << "behind the object the window reads as an empty ROM socket";
    EXPECT_EQ(far_read8(text.seg, uint16_t(text.off + 0xFFF)), 0xFF);
    far_write8(text.seg, text.off, 'X');
    EXPECT_EQ(far_read8(text.seg, text.off), 'E') << "a ROM window: writes are lost";

    for (auto [at, count] : {std::pair{text, uint16_t(sizeof message)}, {ends, uint16_t(2)}}) {
      Regs r{};
      r.ah = 0x40;
      r.bx = 2;
      r.cx = count;
      r.ds = at.seg;
      r.dx = at.off;
      int_call(0x21, r);
      EXPECT_EQ(r.ax, count);
    }
    dos_terminate(0);
  });
  EXPECT_EQ(run.stderr_bytes, "EGA req\r\n");
  EXPECT_EQ(run.exit_code, 0);
}

// Ports, interrupts and the interrupt flag go to the machine and into its trace; far
// accesses meet the guards.
TEST(HostPlatform, SeamCallsReachTheMachine) {
  host::ViewerRunOptions options;
  options.guard_beyond_image = true;
  const host::ViewerRun run = host::run_with_entry(picture_file(), options, [](uint16_t psp) {
    emupc::Machine& m = host::bound_machine();
    port_out16(port(0x3C4), 0x0102);
    port_out8(port(0x3C2), 0x63);
    EXPECT_EQ(port_in8(port(0x0278)), 0xFF);  // a port nothing decodes
    interrupts_off();
    EXPECT_FALSE(m.interrupts_enabled());
    interrupts_on();
    EXPECT_TRUE(m.interrupts_enabled());
    // The load image as declared ends page count x 512 - 1 - 48 bytes in.
    const uint32_t declared = state().driver.image_pages * 512u - 1 - layout::exe_header_bytes;
    const uint16_t image = uint16_t(psp + 0x10);
    const uint32_t last = declared - 1;
    EXPECT_NO_THROW(far_read8(uint16_t(image + (last >> 4)), uint16_t(last & 0xF)));
    // Past the end, and past the operator's palette record that a planar picture may
    // run beyond it (785 bytes from the start of its streams).
    const uint32_t past = declared + 1024;
    far_read8(uint16_t(image + (past >> 4)), uint16_t(past & 0xF));
    ADD_FAILURE() << "read past the declared image";
  });
  EXPECT_FALSE(run.exit_code);
  EXPECT_NE(run.guard_violation.find("beyond the declared load image"), std::string::npos)
      << run.guard_violation;
  const std::vector<TraceEvent>& e = run.trace.events();
  ASSERT_GE(e.size(), 3u);
  EXPECT_EQ(emupc::describe(e[0]), "out16 03C4h 0102h");
  EXPECT_EQ(emupc::describe(e[1]), "out8 03C2h 63h");
  EXPECT_EQ(emupc::describe(e[2]), "in8 0278h -> FFh");
}

TEST(HostPlatform, OneMachineAtATime) {
  const std::vector<uint8_t> file = picture_file();
  const host::ViewerRun run = host::run_with_entry(file, {}, [&](uint16_t) {
    EXPECT_THROW(host::run_with_entry(file, {}, [](uint16_t) {}), std::logic_error);
    dos_terminate(1);
  });
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THROW(host::bound_machine(), std::logic_error) << "unbound after the run";
}

}  // namespace

// While ES is borrowed for the target window only the stores through it (and source
// reads) may run, as on DOS, where any other call would meet ES pointing at the screen.
// The moves from the source window store there as well, in ascending order.
TEST(HostPlatform, BorrowedEsAllowsOnlyItsStores) {
  const std::vector<uint8_t> file = picture_file();
  constexpr uint16_t free_memory = 0x7000;  // conventional memory above the program
  constexpr uint16_t source_memory = 0x7100;
  uint8_t stored[8] = {};
  const host::ViewerRun run = host::run_with_entry(file, {}, [&](uint16_t) {
    for (uint16_t i = 0; i < 6; ++i) far_write8(source_memory, i, uint8_t(0x31 + i));
    select_source(source_memory);
    EXPECT_THROW(target_borrow_es(), std::logic_error) << "no target window selected";
    select_target(free_memory);
    uint16_t in = 0, off = 0x10;
    EXPECT_THROW(move_to_target8_es(in, off), std::logic_error) << "ES not borrowed";
    EXPECT_THROW(copy_to_target_es(in, off, 1), std::logic_error) << "ES not borrowed";
    target_borrow_es();
    target_store8_es(off, 0x5A);
    target_fill8_es(off, 1, 0xA5);
    EXPECT_EQ(off, 0x12);
    move_to_target8_es(in, off);
    copy_to_target_es(in, off, 5);
    EXPECT_EQ(in, 6);
    EXPECT_EQ(off, 0x18);
    Regs r{};
    r.ah = 0x0F;
    EXPECT_THROW(int_call(0x10, r), std::logic_error);
    EXPECT_THROW(target_write8(0, 1), std::logic_error);
    EXPECT_THROW(far_write8(free_memory, 0, 1), std::logic_error);
    EXPECT_THROW(copy_to_target(in, off, 1), std::logic_error);
    target_return_es();
    EXPECT_THROW(target_store8_es(off, 0), std::logic_error) << "ES given back";
    for (uint16_t i = 0; i < 8; ++i) stored[i] = far_read8(free_memory, uint16_t(0x10 + i));
    dos_terminate(0);
  });
  EXPECT_EQ(run.exit_code, 0);
  const uint8_t expected[8] = {0x5A, 0xA5, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(stored[i], expected[i]) << "byte " << i;
}

// Damaged picture executables on the emulated PC: every case of the shared table ends
// through DOS with 0 or 255, never touches memory outside the program's block nor
// writes into the stub's code, and leaves the operator's screen and DOS's memory as it
// found them. tests/dosbox/dosbox_damaged.cpp runs the same table on the real stub.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/viewer_state.h"
#include "emupc/dos/mcb_arena.h"
#include "tests/support/damaged_cases.h"
#include "viewer_host/run_viewer.h"

namespace damaged {

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

}  // namespace damaged

namespace {

using damaged::Case;

// The memory a run may not touch: below the program's arena header (the BIOS data area
// and the vectors are read and set through their own calls), past the block DOS gave it,
// and, for writes, the stub's code behind its state record, which on DOS is the program
// that runs.
std::vector<emupc::GuardRange> guards_for(const emupc::LoadedProgram& p) {
  const uint32_t block = uint32_t(p.psp) * 16;
  const uint32_t block_end = block + uint32_t(p.block_paragraphs) * 16;
  const uint32_t code = uint32_t(p.image_segment) * 16 + layout::code_image_offset;
  std::vector<emupc::GuardRange> g = {
      {0x500, block - 16, "below the program's block", false},
      {code + layout::state_offset + uint32_t(sizeof(ViewerState)),
       code + layout::payload_code_offset, "the stub's code", false, true},
  };
  if (block_end < 0xA0000) g.push_back({block_end, 0xA0000, "past the program's block", false});
  return g;
}

class DamagedFileRun : public testing::TestWithParam<Case> {};

TEST_P(DamagedFileRun, EndsThroughDosWithinItsMemory) {
  const Case& c = GetParam();
  const damaged::Bytes file = damaged::damaged_file(c);
  ASSERT_NE(file, damaged::valid_picture(c.picture).file) << "the damage changed nothing";

  host::ViewerRunOptions options;
  options.load.tail = emupc::command_tail("/T1");
  // While the stub's page count agrees with the executable header, no read goes past the
  // image that both declare.
  options.guard_beyond_image = format::read_word(&file[builder::image_pages_file_offset], 0) ==
                               format::read_word(&file[4], 0);
  {
    // Where DOS puts the program is known only once it is loaded: a first machine finds
    // the layout, which the run's own machine repeats.
    emupc::Machine probe(options.machine);
    options.guards = guards_for(probe.dos().load(file, options.load));
  }
  const host::ViewerRun run = host::run_viewer(file, options);
  ASSERT_TRUE(run.exit_code) << "no end through DOS: " << run.guard_violation << run.wait_expired;
  if (const auto wrong = damaged::wrong_ending(c, *run.exit_code, run.stderr_bytes))
    ADD_FAILURE() << *wrong;

  // The operator's screen is back in its text mode, and DOS's arena is whole, with
  // every block of the program given back.
  EXPECT_EQ(run.machine->memory().read8(0x449), 0x03);
  std::vector<emupc::Mcb> arena;
  ASSERT_NO_THROW(arena = run.machine->dos().arena());
  for (const emupc::Mcb& b : arena)
    EXPECT_TRUE(b.owner == 0 || b.owner == arena.front().owner)
        << "a block of " << b.size << " paragraphs at " << b.segment << " still owned";
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedFileRun, testing::ValuesIn(damaged::cases()),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace

// The memory guards: the first program access into memory the program may not touch is
// caught, and memory that DOS hands out later is the program's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "emupc/dos/dos.h"
#include "emupc/errors.h"
#include "emupc/guards.h"
#include "emupc/machine.h"
#include "emupc/runner.h"
#include "tests/support/emupc.h"

namespace {

using emupc::Machine;
using namespace emupc_support;

TEST(Guards, CatchTheFirstProgramAccessIntoForbiddenMemory) {
  Machine m;
  ExeFields s;
  s.image = pattern(1000);
  const emupc::LoadedProgram p = m.dos().load(make_exe(s));
  const emupc::GuardRange beyond = emupc::beyond_image_guard(p);
  EXPECT_EQ(beyond.first, at(p.image_segment) + 1000);
  EXPECT_EQ(beyond.end, at(uint16_t(p.psp + p.block_paragraphs)));
  m.guards().add(beyond);
  // Poisoned and guarded memory inside the image: a stray reader is caught before it
  // sees the F6h.
  m.memory().fill(at(p.image_segment) + 500, 100, 0xF6);
  m.guards().add(
      emupc::GuardRange{at(p.image_segment) + 500, at(p.image_segment) + 600, "poison", false});
  // Code that the program reads but must not change.
  m.guards().add(
      emupc::GuardRange{at(p.image_segment) + 700, at(p.image_segment) + 800, "code", false, true});

  struct Case {
    const char* name;
    std::function<void(Machine&)> access;
    bool violates;
  };
  const uint16_t img = p.image_segment;
  const Case cases[] = {
      {"last image byte", [&](Machine& mm) { mm.read8(img, 999); }, false},
      {"first byte past the image", [&](Machine& mm) { mm.read8(img, 1000); }, true},
      {"word across the end", [&](Machine& mm) { mm.read16(img, 999); }, true},
      {"write past the image", [&](Machine& mm) { mm.write8(img, 2000, 0); }, true},
      {"poisoned memory", [&](Machine& mm) { mm.read8(img, 599); }, true},
      {"just below the poison", [&](Machine& mm) { mm.read8(img, 499); }, false},
      {"read of the code", [&](Machine& mm) { mm.read16(img, 799); }, false},
      {"write into the code", [&](Machine& mm) { mm.write8(img, 799, 0); }, true},
      {"write just below the code", [&](Machine& mm) { mm.write8(img, 699, 0); }, false},
  };
  for (const Case& c : cases) {
    Machine& mm = m;
    bool thrown = false;
    try {
      c.access(mm);
    } catch (const emupc::GuardViolation&) {
      thrown = true;
    }
    EXPECT_EQ(thrown, c.violates) << c.name;
  }

  // The runner reports the violation with the address.
  const emupc::RunOutcome outcome = emupc::run_loaded(m, [&](uint16_t) { m.read8(img, 1000); });
  EXPECT_FALSE(outcome.exit_code);
  char where[16];
  std::snprintf(where, sizeof where, "%04X:03E8", img);
  EXPECT_NE(outcome.guard_violation.find(where), std::string::npos) << outcome.guard_violation;
}

TEST(Guards, MemoryDosHandsOutLaterIsTheProgramsOwn) {
  Machine m;
  const emupc::LoadedProgram p = m.dos().load(exe_of(pattern(1000)));
  m.guards().add(emupc::beyond_image_guard(p));
  const uint16_t keep = uint16_t(0x10 + (1000 + 15) / 16);
  EXPECT_FALSE(dos_call(m, 0x4A, keep, p.psp).carry());
  const uint16_t block = dos_call(m, 0x48, 0x20).ax;
  EXPECT_NO_THROW(m.write8(block, 0, 1));
  EXPECT_NO_THROW(m.write8(block, 0x1FF, 1));
  EXPECT_THROW(m.write8(block, 0x200, 1), emupc::GuardViolation) << "past the new block";
  EXPECT_THROW(m.read8(uint16_t(block - 1), 0), emupc::GuardViolation) << "its control block";
}

// Guards set or lifted after the program has touched the memory around them count from
// the next access on: nothing remembered of earlier accesses lets one through.
TEST(Guards, ChangesTakeEffectAtTheNextAccess) {
  Machine m;
  const emupc::LoadedProgram p = m.dos().load(exe_of(pattern(1000)));
  const uint16_t img = p.image_segment;
  EXPECT_NO_THROW(m.read8(img, 100));
  EXPECT_NO_THROW(m.write8(img, 100, 1));
  m.guards().add(emupc::GuardRange{at(img) + 101, at(img) + 102, "one byte", true});
  EXPECT_NO_THROW(m.read8(img, 100)) << "the byte below";
  EXPECT_THROW(m.read8(img, 101), emupc::GuardViolation);
  EXPECT_THROW(m.write16(img, 100, 0), emupc::GuardViolation) << "a word reaching into it";
  m.guards().release_allocated(at(img) + 101, at(img) + 102);
  EXPECT_NO_THROW(m.write16(img, 100, 0)) << "handed out by DOS";
  m.guards().add(emupc::GuardRange{at(img), at(img) + 1000, "the image", false});
  EXPECT_THROW(m.read8(img, 100), emupc::GuardViolation);
  m.guards().clear();
  EXPECT_NO_THROW(m.read8(img, 100));
}

}  // namespace

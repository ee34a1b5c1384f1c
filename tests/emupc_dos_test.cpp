// DOS of the emulated PC on its own: the program loader, the memory functions and the
// other services. Values marked "DOSBox" were measured with a probe program under
// DOSBox 0.74.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "emupc/bios/bios_data.h"
#include "emupc/dos/dos.h"
#include "emupc/errors.h"
#include "emupc/machine.h"
#include "emupc/runner.h"
#include "tests/support/emupc.h"

namespace {

using emupc::LoadOptions;
using emupc::Machine;
using emupc::MachineConfig;
using emupc::Mcb;
using emupc::TraceEvent;
using namespace emupc_support;

// ---------------------------------------------------------------------------------
// Loader

TEST(DosLoader, BuildsPspEnvironmentAndImageAsDosDoes) {
  Machine m;
  ExeFields s;
  s.image = pattern(1000);
  // The header's CS and SS count from the start of the image. The loader adds the image segment to
  // them and leaves IP and SP as they are, so CS 8 comes back as image_segment + 8.
  s.cs = 8;
  s.ip = 0x10;
  s.ss = 0;
  s.sp = 0x80;
  LoadOptions o;
  o.tail = emupc::command_tail("/T5 /KYN");
  o.program_path = "C:\\PICS\\SUNSET.EXE";
  const emupc::LoadedProgram p = m.dos().load(make_exe(s), o);
  const emupc::Memory& mem = m.memory();
  const uint32_t psp = at(p.psp);

  EXPECT_EQ(mem.read16(psp + 0x00), 0x20CD);  // INT 20h
  // Offset 02h holds the segment just past the program's block, here the end of the arena.
  EXPECT_EQ(mem.read16(psp + 0x02), m.dos().arena_end()) << "all memory went to the program";
  EXPECT_EQ(m.dos().arena_end(), 0x9FFF) << "640 KB: the arena ends where DOSBox's does";
  EXPECT_EQ(mem.read16(psp + 0x2C), p.environment);
  for (uint8_t v : {0x22, 0x23, 0x24}) {
    // The three saved vectors lie four bytes apart: 22h at 0Ah, 23h at 0Eh, 24h at 12h. They are
    // compared as linear addresses because two different segment:offset pairs can name the same
    // byte.
    const FarPtr saved = mem.far_read_pointer(p.psp, uint16_t(0x0A + 4 * (v - 0x22)));
    EXPECT_EQ(emupc::Memory::linear(saved), emupc::Memory::linear(m.vector(v))) << int(v);
  }
  const uint16_t parent = mem.read16(psp + 0x16);
  EXPECT_NE(parent, p.psp);
  EXPECT_EQ(mem.read16(at(parent) + 0x16), parent) << "the command interpreter is its own parent";
  // The first five entries of the handle table: input, output and error share one file, then come
  // AUX and PRN. The explicit length keeps the zero byte from ending the string early.
  EXPECT_EQ(bytes_at(m, psp + 0x18, 5), std::string("\x01\x01\x01\x00\x02", 5));

  // The count is 9, one leading blank and the eight characters of "/T5 /KYN". The carriage return
  // is stored behind them but not counted.
  EXPECT_EQ(mem.read8(psp + 0x80), 9);
  EXPECT_EQ(bytes_at(m, psp + 0x81, 10), " /T5 /KYN\r");

  EXPECT_EQ(p.image_segment, p.psp + 0x10);
  EXPECT_EQ(p.cs, p.image_segment + 8);
  EXPECT_EQ(p.ip, 0x10);
  EXPECT_EQ(p.ss, p.image_segment);
  EXPECT_EQ(p.sp, 0x80);
  std::vector<uint8_t> loaded(s.image.size());
  mem.far_read(p.image_segment, 0, loaded);
  EXPECT_EQ(loaded, s.image);

  // The strings end in a zero byte each and an empty one ends the list; a word of 1 and the
  // program's full path follow. That is 35 bytes before the path and 54 with it, so reading 60
  // covers it all.
  const std::string env = bytes_at(m, at(p.environment), 60);
  const std::string expected = std::string("COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0\0\x01\0", 35) +
                               "C:\\PICS\\SUNSET.EXE" + std::string(1, '\0');
  EXPECT_EQ(env.substr(0, expected.size()), expected);
}

TEST(DosLoader, FillsTheTwoFcbsFromTheFirstTwoArguments) {
  struct Case {
    const char* tail;
    const char* fcb1;  // drive byte, then name and extension
    const char* fcb2;
  };
  const Case cases[] = {
      {"", "\x00           ", "\x00           "},
      {" /T5 /KYN", "\x00           ", "\x00           "},
      {" a:pic.exe *.X", "\x01PIC     EXE", "\x00????????X  "},
  };
  for (const Case& c : cases) {
    // A fresh machine for each tail, so no FCB can hold bytes left by the case before.
    Machine m;
    LoadOptions o;
    o.tail = c.tail;
    const uint16_t psp = m.dos().load(exe_of(pattern(64)), o).psp;
    // Twelve bytes are one drive byte, eight of name and three of extension. Drive 0 is the
    // default drive and 1 is A:, and a star becomes question marks up to the end of its field. The
    // length is given because a drive byte of 0 would otherwise end the expected string at once.
    EXPECT_EQ(bytes_at(m, at(psp) + 0x5C, 12), std::string(c.fcb1, 12)) << c.tail;
    EXPECT_EQ(bytes_at(m, at(psp) + 0x6C, 12), std::string(c.fcb2, 12)) << c.tail;
  }
}

TEST(DosLoader, TailWithoutCarriageReturnFillsAll127Bytes) {
  Machine m;
  LoadOptions o;
  o.tail = " /T5";
  o.tail_end = emupc::TailEnd::none;
  const uint16_t psp = m.dos().load(exe_of(pattern(64)), o).psp;
  EXPECT_EQ(m.memory().read8(at(psp) + 0x80), 127);
  const std::string tail = bytes_at(m, at(psp) + 0x81, 127);
  // Four characters and 123 blanks make 127, so a program that scans for the carriage return finds
  // none in the whole tail.
  EXPECT_EQ(tail, " /T5" + std::string(123, ' '));
  EXPECT_EQ(tail.find('\r'), std::string::npos);

  Machine too_long;
  LoadOptions o2;
  // 81h to FFh is room for 127 bytes, so 127 characters leave none for a carriage return.
  o2.tail = std::string(127, 'x');
  EXPECT_THROW(too_long.dos().load(exe_of(pattern(64)), o2), std::invalid_argument);
}

TEST(DosLoader, ArenaHoldsInterpreterEnvironmentAndProgram) {
  Machine m;
  LoadOptions o;
  o.program_path = "C:\\SUNSET.EXE";
  const emupc::LoadedProgram p = m.dos().load(exe_of(pattern(1000)), o);
  const std::vector<Mcb> chain = m.dos().arena();
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0].segment, emupc::Dos::arena_start);
  // A control block sits one paragraph in front of the memory it describes, so block() is the
  // segment after it. An owner equal to that segment means the block belongs to the PSP inside it.
  EXPECT_EQ(chain[0].owner, chain[0].block()) << "the interpreter owns its own block";
  EXPECT_EQ(chain[1].type, 'M');
  EXPECT_EQ(chain[1].block(), p.environment);
  EXPECT_EQ(chain[1].owner, p.psp);
  EXPECT_EQ(chain[2].type, 'Z');
  EXPECT_EQ(chain[2].block(), p.psp);
  EXPECT_EQ(chain[2].owner, p.psp);
  // The size counts paragraphs without the control block itself, so it runs from the PSP to the
  // arena's end.
  EXPECT_EQ(chain[2].size, m.dos().arena_end() - p.psp);
  // The control block's name field is eight bytes at offset 8: the file name without path or
  // extension, filled up with zeros.
  EXPECT_EQ(bytes_at(m, at(chain[2].segment) + 8, 8), std::string("SUNSET\0\0", 8));
}

TEST(DosLoader, BlockSizeFollowsMinimumAndMaximumExtra) {
  // Rounded up to whole paragraphs: 1000 bytes take 63. With 10h for the PSP and 100h extra, a
  // block is 63 + 16 + 256 = 335 paragraphs.
  const uint16_t image_paragraphs = (1000 + 15) / 16;
  struct Case {
    uint16_t min_extra, max_extra;
    bool all_memory;
    uint16_t paragraphs;  // when not all memory
    bool high;            // image at the top of the block
  };
  const Case cases[] = {
      {0, 0xFFFF, true, 0, false},
      {0, 0x0100, false, uint16_t(image_paragraphs + 0x10 + 0x100), false},
      {0x0100, 0x0100, false, uint16_t(image_paragraphs + 0x10 + 0x100), false},
      {0x0010, 0x0000, false, uint16_t(image_paragraphs + 0x10 + 0x10), false},  // at least min
      {0, 0, true, 0, true},
  };
  for (const Case& c : cases) {
    Machine m;
    ExeFields s;
    s.image = pattern(1000);
    s.min_extra = c.min_extra;
    s.max_extra = c.max_extra;
    const emupc::LoadedProgram p = m.dos().load(make_exe(s));
    const uint16_t all = uint16_t(m.dos().arena_end() - p.psp);
    const uint16_t want = c.all_memory ? all : c.paragraphs;
    EXPECT_EQ(p.block_paragraphs, want) << c.min_extra << "/" << c.max_extra;
    EXPECT_EQ(m.memory().read16(at(p.psp) + 2), p.psp + want);
    const std::vector<Mcb> chain = m.dos().arena();
    // A program that took less than everything leaves a last block with owner 0, which marks it
    // free.
    EXPECT_EQ(chain.back().owner == 0, !c.all_memory) << "what is left stays free";
    // With both extras 0 the image ends where the block ends, far above the PSP; otherwise it
    // follows the PSP's 10h paragraphs directly.
    EXPECT_EQ(p.image_segment,
              c.high ? uint16_t(p.psp + want - image_paragraphs) : uint16_t(p.psp + 0x10));
    EXPECT_EQ(m.memory().read8(at(p.image_segment)), 3);
  }
  Machine m;
  ExeFields greedy;
  greedy.image = pattern(1000);
  // A000h paragraphs are 640K, more than the arena holds, so the minimum cannot be met and the
  // load has to fail.
  greedy.min_extra = 0xA000;
  EXPECT_THROW(m.dos().load(make_exe(greedy)), emupc::LoadError);
}

TEST(DosLoader, LoadsWhatTheHeaderDeclaresAsFarAsTheFileHoldsIt) {
  struct Case {
    size_t file_image;  // image bytes in the file
    uint32_t declared;  // image bytes the header declares
    std::optional<uint8_t> poison;
    std::optional<uint8_t> past_file_end = 0x00;
    uint8_t rest;  // what the declared image holds past the file's bytes
  };
  const Case cases[] = {
      {600, 1000, 0xF6, 0x00, 0x00},          // short file: the rest as on a freshly started PC
      {600, 1000, 0xF6, std::nullopt, 0xF6},  // or as memory was
      {1000, 600, 0xF6, 0x00, 0xF6},          // bytes behind the declared image are not loaded
      {600, 1000, std::nullopt, std::nullopt, 0x00},
  };
  for (const Case& c : cases) {
    Machine m;
    ExeFields s;
    s.image = pattern(c.file_image);
    s.declared_image_bytes = c.declared;
    // A small maximum keeps the block from taking all memory, so its size shows which image length
    // was counted.
    s.max_extra = 0x10;
    LoadOptions o;
    o.poison = c.poison;
    o.past_file_end = c.past_file_end;
    const emupc::LoadedProgram p = m.dos().load(make_exe(s), o);
    // Copying stops at whichever ends first, the file's bytes or the declared image.
    const uint32_t loaded = uint32_t(std::min<size_t>(c.file_image, c.declared));
    EXPECT_EQ(p.declared_image_bytes, c.declared);
    EXPECT_EQ(p.loaded_image_bytes, loaded);
    // The size follows the declared length even when the file is shorter: 1000 declared bytes give
    // 16 + 63 + 16 = 95 paragraphs.
    EXPECT_EQ(p.block_paragraphs, 0x10 + (c.declared + 15) / 16 + 0x10)
        << "memory for what is declared";
    const uint32_t image = at(p.image_segment);
    // The pattern's byte i is i * 7 + 3 modulo 256. With 600 bytes loaded the last is 599 * 7 + 3
    // = 4196, which is 64h.
    EXPECT_EQ(m.memory().read8(image + loaded - 1), uint8_t((loaded - 1) * 7 + 3));
    EXPECT_EQ(m.memory().read8(image + loaded), c.rest);
    // The far end of the longer of the two lengths. With 1000 bytes in the file and 600 declared,
    // the block ends 864 bytes into the image, so byte 999 lies beyond it in free memory and still
    // holds the poison.
    EXPECT_EQ(m.memory().read8(image + std::max(c.declared, uint32_t(c.file_image)) - 1), c.rest);
  }
}

// A file cut inside its header loads with an empty image (DOS starts it, and its entry
// runs whatever memory holds); one shorter than the header's fields DOS runs as a COM
// program, which this loader does not take.
TEST(DosLoader, TakesAFileCutInsideItsHeader) {
  ExeFields s;
  s.image = pattern(64);
  std::vector<uint8_t> file = make_exe(s);
  file.resize(30);  // the fields whole, the 32-byte header not
  Machine m;
  const emupc::LoadedProgram p = m.dos().load(file);
  EXPECT_EQ(p.loaded_image_bytes, 0u);
  EXPECT_EQ(p.declared_image_bytes, 64u);
  // The image's first byte would be 3, so a zero here shows that nothing was copied, although the
  // header still declares 64 bytes.
  EXPECT_EQ(m.memory().read8(at(p.image_segment)), 0x00);

  // One byte less than the 28 that the header's fields take.
  file.resize(27);
  Machine m2;
  try {
    m2.dos().load(file);
    ADD_FAILURE() << "a file of 27 bytes loaded";
  } catch (const emupc::LoadError& e) {
    EXPECT_NE(std::string(e.what()).find("COM program"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(m2.dos().arena().back().owner == 0) << "a refused load leaves memory free";
}

TEST(DosLoader, AppliesRelocationsAndRefusesBrokenFiles) {
  Machine m;
  ExeFields s;
  // An image of zeros, so that the two words set below are the only values the relocations can
  // change.
  s.image = std::vector<uint8_t>(64, 0);
  s.image[0x10] = 0x05;         // word 0005h at 0000:0010
  s.image[0x12 + 0x10] = 0x34;  // word 1234h at 0001:0012
  s.image[0x13 + 0x10] = 0x12;
  // Entries are offset, then segment relative to the image: 0001:0012 is byte 10h + 12h = 22h. The
  // loader adds the image segment to the word it finds there.
  s.relocations = {{0x10, 0}, {0x12, 1}};
  const emupc::LoadedProgram p = m.dos().load(make_exe(s));
  EXPECT_EQ(m.memory().read16(at(p.image_segment) + 0x10), 0x0005 + p.image_segment);
  EXPECT_EQ(m.memory().read16(at(p.image_segment) + 0x22), 0x1234 + p.image_segment);

  ExeFields outside;
  outside.image = std::vector<uint8_t>(64, 0);
  outside.relocations = {{0x3F, 0}};  // its high byte would lie behind the image
  Machine m2;
  EXPECT_THROW(m2.dos().load(make_exe(outside)), emupc::LoadError);

  std::vector<uint8_t> com = exe_of(pattern(64));
  // This spoils the MZ signature; E9h is the near jump many COM programs begin with.
  com[0] = 0xE9;
  Machine m3;
  EXPECT_THROW(m3.dos().load(com), emupc::LoadError);
  EXPECT_TRUE(m3.dos().arena().back().owner == 0) << "a refused load leaves memory free";
}

// ---------------------------------------------------------------------------------
// DOS memory functions

// The same sequence as a probe program made under DOSBox, with the answers it got.
TEST(DosMemory, AllocateResizeAndFreeAnswerAsDos) {
  Machine m;
  const uint16_t psp = m.dos().load(exe_of(pattern(64))).psp;
  const uint16_t all = uint16_t(m.dos().arena_end() - psp);

  // A failed request answers with error 8 in AX and the largest possible size in BX. The program
  // already owns everything, so that is its present size.
  Regs r = dos_call(m, 0x4A, 0xFFFF, psp);  // more than there is
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 8);
  EXPECT_EQ(r.bx, all);

  r = dos_call(m, 0x4A, 0x1000, psp);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, psp);
  // The free rest loses one paragraph to the control block that now describes it.
  const uint16_t rest = uint16_t(all - 0x1000 - 1);

  r = dos_call(m, 0x48, 0xFFFF);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 8);
  EXPECT_EQ(r.bx, rest);

  // Each allocation uses 101h paragraphs, 100h for the block and one for its control block, which
  // sets the distances checked below.
  const uint16_t a = dos_call(m, 0x48, 0x100).ax;
  const uint16_t b = dos_call(m, 0x48, 0x100).ax;
  const uint16_t c = dos_call(m, 0x48, 0x100).ax;
  EXPECT_EQ(a, psp + 0x1001) << "first fit, right behind the program";
  EXPECT_EQ(b, a + 0x101);
  EXPECT_EQ(c, b + 0x101);

  r = dos_call(m, 0x4A, 0x300, a);  // blocked by B
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.bx, 0x100);

  EXPECT_FALSE(dos_call(m, 0x49, 0, b).carry());
  r = dos_call(m, 0x4A, 0x300, a);  // B's room is not enough: A grows as far as it can
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 8);
  // A can take its own 100h, B's control block and B's 100h, together 201h. The call reports
  // failure, yet the block has grown to that size, as the next check shows.
  EXPECT_EQ(r.bx, 0x201);
  EXPECT_EQ(m.dos().arena_blocks().read(uint16_t(a - 1)).size, 0x201);

  r = dos_call(m, 0x4A, 0x80, a);  // shrinking leaves a free block in front of C
  EXPECT_FALSE(r.carry());
  const Mcb freed = m.dos().arena_blocks().read(uint16_t(a + 0x80));
  EXPECT_EQ(freed.owner, 0);
  // Cutting A from 201h to 80h frees 181h paragraphs, of which one becomes the new control block.
  EXPECT_EQ(freed.size, 0x180);
  EXPECT_EQ(freed.type, 'M');

  EXPECT_FALSE(dos_call(m, 0x49, 0, c).carry());
  r = dos_call(m, 0x48, 0xFFFF);  // the free blocks behind A join into one
  // A keeps 80h paragraphs of the former rest and the joined block's control block takes one more,
  // hence 81h less.
  EXPECT_EQ(r.bx, rest - 0x81);
  EXPECT_EQ(m.dos().arena().back().segment, a + 0x80);

  r = dos_call(m, 0x48, 0);  // a block of no paragraphs is a block
  EXPECT_FALSE(r.carry());
  // The free control block at a + 80h becomes the new block's own, so its segment is one higher,
  // even with no memory in it.
  EXPECT_EQ(r.ax, a + 0x81);

  // A segment with no control block in front: 7 from 4Ah, 9 from 49h (DOSBox).
  r = dos_call(m, 0x4A, 0x10, uint16_t(psp + 1));
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 7);
  r = dos_call(m, 0x49, 0, uint16_t(psp + 1));
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 9);
}

TEST(DosMemory, FailureSwitchesRefuseWithoutChangingTheArena) {
  struct Case {
    bool allocate;
    uint8_t ah;
  };
  for (const Case& c : {Case{true, 0x48}, Case{false, 0x4A}}) {
    MachineConfig config;
    config.dos_failures.refuse_allocate = c.allocate;
    config.dos_failures.refuse_resize = !c.allocate;
    Machine m(config);
    const uint16_t psp = m.dos().load(exe_of(pattern(64))).psp;
    if (c.allocate) {
      // Make room first: a refused allocation must not be for want of memory.
      EXPECT_FALSE(dos_call(m, 0x4A, 0x100, psp).carry());
    }
    // Taken after the room was made, so any later difference comes from the refused call alone.
    const std::vector<Mcb> before = m.dos().arena();
    // Either request would succeed without the switch: 40h paragraphs fit into the free rest, and
    // for 4Ah they shrink the program's block. Function 48h does not use the segment passed.
    const Regs r = dos_call(m, c.ah, 0x40, psp);
    EXPECT_TRUE(r.carry()) << int(c.ah);
    EXPECT_EQ(r.ax, 8);
    // The last block is the free rest in the allocation case and the program's own block in the
    // resize case.
    EXPECT_EQ(r.bx, before.back().size) << "the most that could have been had";
    const std::vector<Mcb> after = m.dos().arena();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].segment, before[i].segment);
      EXPECT_EQ(after[i].size, before[i].size);
      EXPECT_EQ(after[i].owner, before[i].owner);
    }
  }
}

// ---------------------------------------------------------------------------------
// Other DOS services

TEST(DosServices, WriteToHandlesAndUnknownFunctions) {
  Machine m;
  const emupc::LoadedProgram p = m.dos().load(exe_of(pattern(64)));
  m.memory().far_write(p.image_segment, 0, std::vector<uint8_t>{'a', 'b', 'c'});
  struct Case {
    uint16_t handle, count;
    bool carry;
    uint16_t ax;
  };
  const Case cases[] = {{2, 3, false, 3}, {2, 0, false, 0}, {1, 2, false, 2}, {7, 1, true, 6}};
  // The cases write the same buffer to standard error, then to standard output; handle 7 is not
  // open and gets error 6. A count of 0 succeeds and adds nothing, so the collected bytes are
  // "abc" and "ab".
  for (const Case& c : cases) {
    Regs r{};
    r.ah = 0x40;
    r.bx = c.handle;
    r.cx = c.count;
    r.ds = p.image_segment;
    r.dx = 0;
    m.int_call(0x21, r);
    EXPECT_EQ(r.carry(), c.carry) << c.handle;
    EXPECT_EQ(r.ax, c.ax) << c.handle;
  }
  EXPECT_EQ(m.dos().stderr_bytes(), "abc");
  EXPECT_EQ(m.dos().stdout_bytes(), "ab");

  // A function DOS lacks: AL = 0, the rest as it was (DOSBox), and a note in the trace.
  Regs r{};
  // AL is not zero on entry, so that its clearing shows in the result 8000h.
  r.ax = 0x8055;
  r.bx = 0x1111;
  r.cx = 0x2222;
  r.dx = 0x3333;
  m.int_call(0x21, r);
  EXPECT_EQ(r.ax, 0x8000);
  EXPECT_EQ(r.bx, 0x1111);
  EXPECT_EQ(r.cx, 0x2222);
  EXPECT_EQ(r.dx, 0x3333);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(m.trace().events().back().kind, TraceEvent::Kind::note);
}

TEST(DosServices, TerminateEndsTheRunAndDosCleansUp) {
  Machine m;
  const emupc::LoadedProgram p = m.dos().load(exe_of(pattern(64)));
  // Read after loading, when the PSP already holds its copy of the vector, and before the program
  // replaces it.
  const FarPtr break_before = m.vector(0x23);
  const FarPtr handler = m.rom().add("program's break handler", [](Regs&) {});
  uint16_t kept = 0;
  const emupc::RunOutcome outcome = emupc::run_loaded(m, [&](uint16_t psp) {
    EXPECT_EQ(psp, p.psp);
    Regs r{};
    r.ax = 0x2523;
    r.ds = handler.seg;
    r.dx = handler.off;
    m.int_call(0x21, r);
    // The program owns all memory after loading, so it has to shrink before the allocation below
    // can succeed.
    EXPECT_FALSE(dos_call(m, 0x4A, 0x100, psp).carry());
    kept = dos_call(m, 0x48, 0x20).ax;  // never freed
    r = Regs{};
    // AH = 4Ch ends the program and AL = 3 is its exit code. Control must leave the entry from
    // inside this call, so the line behind it is reached only on a failure.
    r.ax = 0x4C03;
    m.int_call(0x21, r);
    ADD_FAILURE() << "4Ch returned";
  });
  EXPECT_EQ(outcome.exit_code, 3);
  ASSERT_TRUE(m.dos().exit_report());
  std::vector<uint16_t> owned;
  for (const Mcb& b : m.dos().exit_report()->blocks_owned) owned.push_back(b.block());
  // The report lists what the program owned when it ended, in order of address: environment,
  // program, then the block it never freed.
  EXPECT_EQ(owned, (std::vector<uint16_t>{p.environment, p.psp, kept}));
  for (const Mcb& b : m.dos().arena()) EXPECT_NE(b.owner, p.psp) << "released at the end";
  EXPECT_EQ(emupc::Memory::linear(m.vector(0x23)), emupc::Memory::linear(break_before))
      << "the break vector comes back from the PSP";
  // The trace keeps the 4Ch call but marks it as one that did not return to its caller.
  EXPECT_FALSE(m.trace().interrupts(0x21, 0x4C).at(0).returned);

  // A program has to end through DOS; an entry that simply returns makes the run throw.
  Machine m2;
  m2.dos().load(exe_of(pattern(64)));
  EXPECT_THROW(emupc::run_loaded(m2, [](uint16_t) {}), emupc::EmulationError)
      << "returning from the entry is not an end";
}

}  // namespace

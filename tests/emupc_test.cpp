// The emulated PC on its own: the DOS loader and memory services, the BIOS answers per
// adapter, the vector table, the trace, the guards and the clock's interrupt hook.
// Values marked "DOSBox" were measured with a probe program under DOSBox 0.74.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "emupc/bios_data.h"
#include "emupc/dos.h"
#include "emupc/errors.h"
#include "emupc/machine.h"
#include "emupc/runner.h"
#include "emupc/video_bios.h"

namespace {

using emupc::AdapterKind;
using emupc::LoadOptions;
using emupc::Machine;
using emupc::MachineConfig;
using emupc::Mcb;
using emupc::TraceEvent;

// A small MZ file: a 32-byte header (relocations at 1Ch, up to one entry), the image,
// and a declared length that may differ from what the file holds.
struct ExeFields {
  std::vector<uint8_t> image;
  uint16_t min_extra = 0;
  uint16_t max_extra = 0xFFFF;
  uint16_t ss = 0, sp = 0x80, cs = 0, ip = 0;
  std::vector<std::pair<uint16_t, uint16_t>> relocations;  // offset, segment
  std::optional<uint32_t> declared_image_bytes;            // default: the image's size
};

// Lays out the header fields by hand, then appends the image exactly as given. Only the length
// fields follow declared_image_bytes, so a caller can make a file that is shorter or longer than
// its header says. Fields not put here, such as the checksum, stay 0.
std::vector<uint8_t> make_exe(const ExeFields& s) {
  // The relocation entries, 4 bytes each, start behind the fixed 32 bytes, and the header grows by
  // whole paragraphs to hold them. Without entries it is 2 paragraphs; one to four entries make it
  // 3, so 48 bytes.
  const uint16_t header_paragraphs = uint16_t(2 + (s.relocations.size() * 4 + 15) / 16);
  const uint32_t header = header_paragraphs * 16u;
  const uint32_t declared = header + s.declared_image_bytes.value_or(uint32_t(s.image.size()));
  std::vector<uint8_t> f(header, 0);
  auto put = [&](size_t at, uint16_t v) {
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
  };
  f[0] = 'M';
  f[1] = 'Z';
  // The length is stored as the bytes in the last 512-byte page and the number of pages, the last
  // one included. A 1000-byte image behind 32 bytes of header makes 1032: 8 bytes in the last
  // page, 3 pages. An exact multiple stores 0 and adds no page, so 1024 gives 0 and 2.
  put(2, uint16_t(declared % 512));
  put(4, uint16_t((declared + 511) / 512));
  put(6, uint16_t(s.relocations.size()));
  put(8, header_paragraphs);
  put(10, s.min_extra);
  put(12, s.max_extra);
  put(14, s.ss);
  put(16, s.sp);
  put(20, s.ip);
  put(22, s.cs);
  // Offset of the relocation table, the place where the loop below writes its entries, offset word
  // first and segment word second.
  put(24, 0x20);
  for (size_t i = 0; i < s.relocations.size(); ++i) {
    put(0x20 + 4 * i, s.relocations[i].first);
    put(0x22 + 4 * i, s.relocations[i].second);
  }
  f.insert(f.end(), s.image.begin(), s.image.end());
  return f;
}

std::vector<uint8_t> exe_of(std::vector<uint8_t> image) {
  ExeFields s;
  s.image = std::move(image);
  return make_exe(s);
}

// Neighbouring bytes differ, and the sequence repeats only after 256 bytes, so an image loaded a
// few bytes off doesn't compare equal. It starts with 3, a value the loader tests look for at the
// start of the image.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 3);
  return v;
}

// Linear address of a segment's first byte: 9FFFh gives 9FFF0h. The widening comes before the
// shift, so that the top four bits are kept.
uint32_t at(uint16_t seg) { return uint32_t(seg) << 4; }

// Calls INT 21h with AL and the registers not passed here at 0, and returns all registers as DOS
// left them. Failure isn't checked: the caller looks at carry() and, on an error, at the code in
// AX.
Regs dos_call(Machine& m, uint8_t ah, uint16_t bx = 0, uint16_t es = 0) {
  Regs r{};
  r.ah = ah;
  r.bx = bx;
  r.es = es;
  m.int_call(0x21, r);
  return r;
}

// Copies n bytes whatever their value, NULs included. Expected strings with a NUL inside therefore
// have to be built with an explicit length, or they would end at the first one.
std::string bytes_at(const Machine& m, uint32_t linear, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char(m.memory().read8(linear + uint32_t(i)));
  return s;
}

// ---------------------------------------------------------------------------------
// Loader

TEST(DosLoader, BuildsPspEnvironmentAndImageAsDosDoes) {
  Machine m;
  ExeFields s;
  s.image = pattern(1000);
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
  EXPECT_EQ(mem.read16(psp + 0x02), m.dos().arena_end()) << "all memory went to the program";
  EXPECT_EQ(m.dos().arena_end(), 0x9FFF) << "640 KB: the arena ends where DOSBox's does";
  EXPECT_EQ(mem.read16(psp + 0x2C), p.environment);
  // The PSP keeps the three vectors as far pointers in a row: 22h at 0Ah, 23h at 0Eh, 24h at 12h.
  // They are compared as linear addresses because different segment:offset pairs can name the same
  // byte.
  for (uint8_t v : {0x22, 0x23, 0x24}) {
    const FarPtr saved = mem.far_read_pointer(p.psp, uint16_t(0x0A + 4 * (v - 0x22)));
    EXPECT_EQ(emupc::Memory::linear(saved), emupc::Memory::linear(m.vector(v))) << int(v);
  }
  const uint16_t parent = mem.read16(psp + 0x16);
  EXPECT_NE(parent, p.psp);
  EXPECT_EQ(mem.read16(at(parent) + 0x16), parent) << "the command interpreter is its own parent";
  // The first five entries of the handle table: standard input, output and error share one open
  // file, while the two handles behind them have their own.
  EXPECT_EQ(bytes_at(m, psp + 0x18, 5), std::string("\x01\x01\x01\x00\x02", 5));

  // The count leaves out the closing carriage return: a space, /T5, a space and /KYN make 9, and
  // the return is the tenth byte read below.
  EXPECT_EQ(mem.read8(psp + 0x80), 9);
  EXPECT_EQ(bytes_at(m, psp + 0x81, 10), " /T5 /KYN\r");

  // The PSP takes 256 bytes, 10h paragraphs, and the image starts right behind it. CS and SS in
  // the header count from the image, so the loader has to add its segment to both.
  EXPECT_EQ(p.image_segment, p.psp + 0x10);
  EXPECT_EQ(p.cs, p.image_segment + 8);
  EXPECT_EQ(p.ip, 0x10);
  EXPECT_EQ(p.ss, p.image_segment);
  EXPECT_EQ(p.sp, 0x80);
  std::vector<uint8_t> loaded(s.image.size());
  mem.far_read(p.image_segment, 0, loaded);
  EXPECT_EQ(loaded, s.image);

  // The variables end with an empty string, then come a word of 1 and the program's full path. The
  // first part is 35 bytes with its NULs, hence the length given to the constructor.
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
  // Arguments that begin with a switch leave a blank FCB. For a:pic.exe the drive byte is 1 for A,
  // the name is in capitals and padded to 8 and 3 places. The star in *.X becomes eight question
  // marks, and drive 0 stands for the current one.
  const Case cases[] = {
      {"", "\x00           ", "\x00           "},
      {" /T5 /KYN", "\x00           ", "\x00           "},
      {" a:pic.exe *.X", "\x01PIC     EXE", "\x00????????X  "},
  };
  for (const Case& c : cases) {
    // A machine of its own for each tail, so that no earlier program is still in the arena.
    Machine m;
    LoadOptions o;
    o.tail = c.tail;
    const uint16_t psp = m.dos().load(exe_of(pattern(64)), o).psp;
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
  // With no carriage return there is nothing to mark the end, so the count takes in the whole area
  // behind it, 81h to FFh: 4 characters of tail and 123 blanks.
  EXPECT_EQ(m.memory().read8(at(psp) + 0x80), 127);
  const std::string tail = bytes_at(m, at(psp) + 0x81, 127);
  EXPECT_EQ(tail, " /T5" + std::string(123, ' '));
  EXPECT_EQ(tail.find('\r'), std::string::npos);

  // With the default ending the carriage return needs a place too. 127 characters would fill the
  // area without leaving one, so the loader refuses them and doesn't cut the tail short.
  Machine too_long;
  LoadOptions o2;
  o2.tail = std::string(127, 'x');
  EXPECT_THROW(too_long.dos().load(exe_of(pattern(64)), o2), std::invalid_argument);
}

TEST(DosLoader, ArenaHoldsInterpreterEnvironmentAndProgram) {
  Machine m;
  LoadOptions o;
  o.program_path = "C:\\SUNSET.EXE";
  const emupc::LoadedProgram p = m.dos().load(exe_of(pattern(1000)), o);
  const std::vector<Mcb> chain = m.dos().arena();
  // Three blocks in address order. Type M means that another block follows and Z marks the last
  // one. The environment has a block of its own but belongs to the PSP, so it goes when the
  // program ends.
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0].segment, emupc::Dos::arena_start);
  EXPECT_EQ(chain[0].owner, chain[0].block()) << "the interpreter owns its own block";
  EXPECT_EQ(chain[1].type, 'M');
  EXPECT_EQ(chain[1].block(), p.environment);
  EXPECT_EQ(chain[1].owner, p.psp);
  EXPECT_EQ(chain[2].type, 'Z');
  EXPECT_EQ(chain[2].block(), p.psp);
  EXPECT_EQ(chain[2].owner, p.psp);
  // The control block lies one paragraph below the PSP, and the size counts only the paragraphs
  // behind it. The last block therefore reaches exactly to arena_end().
  EXPECT_EQ(chain[2].size, m.dos().arena_end() - p.psp);
  // Bytes 8 to 15 of the control block hold the program's name without path or extension, filled
  // up with NULs.
  EXPECT_EQ(bytes_at(m, at(chain[2].segment) + 8, 8), std::string("SUNSET\0\0", 8));
}

TEST(DosLoader, BlockSizeFollowsMinimumAndMaximumExtra) {
  // The 1000-byte image rounds up to 63 paragraphs. With 10h for the PSP and a maximum of 100h the
  // block is 63 + 16 + 256 = 335 paragraphs; where the maximum of 0 is below the minimum of 10h,
  // the minimum counts and it is 95.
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
    // Measured after the load, because the size of all memory depends on where the loader put the
    // PSP.
    const uint16_t all = uint16_t(m.dos().arena_end() - p.psp);
    const uint16_t want = c.all_memory ? all : c.paragraphs;
    EXPECT_EQ(p.block_paragraphs, want) << c.min_extra << "/" << c.max_extra;
    // The word at PSP:0002 is the first segment past the block, not a size, so it has to move with
    // whatever size the loader chose.
    EXPECT_EQ(m.memory().read16(at(p.psp) + 2), p.psp + want);
    const std::vector<Mcb> chain = m.dos().arena();
    // Owner 0 marks a free block. If the program got less than everything, the rest must show up
    // as a free block at the end of the chain.
    EXPECT_EQ(chain.back().owner == 0, !c.all_memory) << "what is left stays free";
    EXPECT_EQ(p.image_segment,
              c.high ? uint16_t(p.psp + want - image_paragraphs) : uint16_t(p.psp + 0x10));
    // The first byte of pattern() is 3; finding it shows that the image itself went to the segment
    // reported, also in the case where it sits at the top of the block.
    EXPECT_EQ(m.memory().read8(at(p.image_segment)), 3);
  }
  Machine m;
  ExeFields greedy;
  greedy.image = pattern(1000);
  // A000h paragraphs are 640 KB, more than the whole arena can give. The minimum must be met, so
  // the load fails instead of handing out a smaller block.
  greedy.min_extra = 0xA000;
  EXPECT_THROW(m.dos().load(make_exe(greedy)), emupc::LoadError);
}

TEST(DosLoader, LoadsWhatTheHeaderDeclaresAsFarAsTheFileHoldsIt) {
  struct Case {
    size_t file_image;  // image bytes in the file
    uint32_t declared;  // image bytes the header declares
    std::optional<uint8_t> poison;
  };
  const Case cases[] = {
      {600, 1000, 0xF6},  // short file: the rest of the declared image stays poison
      {1000, 600, 0xF6},  // bytes behind the declared image are not loaded
      {600, 1000, std::nullopt},
  };
  for (const Case& c : cases) {
    Machine m;
    ExeFields s;
    s.image = pattern(c.file_image);
    s.declared_image_bytes = c.declared;
    s.max_extra = 0x10;
    LoadOptions o;
    o.poison = c.poison;
    const emupc::LoadedProgram p = m.dos().load(make_exe(s), o);
    // The smaller of the two lengths decides what is copied: 600 bytes in all three cases, once
    // because the file ends there and once because the header does.
    const uint32_t loaded = uint32_t(std::min<size_t>(c.file_image, c.declared));
    EXPECT_EQ(p.declared_image_bytes, c.declared);
    EXPECT_EQ(p.loaded_image_bytes, loaded);
    // The PSP, the declared image rounded up and the maximum extra of 10h. A declared length of
    // 1000 gives 16 + 63 + 16 = 95 paragraphs even if the file holds only 600 bytes; a length of
    // 600 gives 70.
    EXPECT_EQ(p.block_paragraphs, 0x10 + (c.declared + 15) / 16 + 0x10)
        << "memory for what is declared";
    const uint32_t image = at(p.image_segment);
    // Both sides of the border are read: the last byte copied must follow pattern(), and the next
    // one must hold the poison, or 0 where no poison was asked for. Image byte 999, the furthest
    // that either length reaches, must do so as well.
    EXPECT_EQ(m.memory().read8(image + loaded - 1), uint8_t((loaded - 1) * 7 + 3));
    EXPECT_EQ(m.memory().read8(image + loaded), c.poison.value_or(0));
    EXPECT_EQ(m.memory().read8(image + std::max(c.declared, uint32_t(c.file_image)) - 1),
              c.poison.value_or(0));
  }
}

TEST(DosLoader, AppliesRelocationsAndRefusesBrokenFiles) {
  Machine m;
  ExeFields s;
  s.image = std::vector<uint8_t>(64, 0);
  s.image[0x10] = 0x05;         // word 0005h at 0000:0010
  s.image[0x12 + 0x10] = 0x34;  // word 1234h at 0001:0012
  s.image[0x13 + 0x10] = 0x12;
  // Each entry names a word by offset and segment within the image, and the loader adds the
  // image's segment to it. Entry 0001:0012 is image byte 22h, which is why the second word is read
  // from there.
  s.relocations = {{0x10, 0}, {0x12, 1}};
  const emupc::LoadedProgram p = m.dos().load(make_exe(s));
  EXPECT_EQ(m.memory().read16(at(p.image_segment) + 0x10), 0x0005 + p.image_segment);
  EXPECT_EQ(m.memory().read16(at(p.image_segment) + 0x22), 0x1234 + p.image_segment);

  ExeFields outside;
  outside.image = std::vector<uint8_t>(64, 0);
  // The image ends at 40h. A word at 3Fh would take its second byte from beyond, so fixing it up
  // would change memory that isn't part of the image.
  outside.relocations = {{0x3F, 0}};  // its high byte would lie behind the image
  Machine m2;
  EXPECT_THROW(m2.dos().load(make_exe(outside)), emupc::LoadError);

  std::vector<uint8_t> com = exe_of(pattern(64));
  // Without the MZ signature the file is no EXE, and the loader refuses it although the rest of
  // the header is sound.
  com[0] = 0xE9;
  Machine m3;
  EXPECT_THROW(m3.dos().load(com), emupc::LoadError);
  EXPECT_TRUE(m3.dos().arena().back().owner == 0) << "a refused load leaves memory free";
}

// ---------------------------------------------------------------------------------
// DOS memory functions

// The same sequence as a probe program made under DOSBox, with the answers it got.
TEST(DosMemory, AllocateResizeAndFreeAnswerAsDos) {
  // The steps build on one another: each expected segment and size follows from the blocks the
  // earlier calls left, so a call can't be moved or dropped without working out the ones after it
  // again.
  Machine m;
  const uint16_t psp = m.dos().load(exe_of(pattern(64))).psp;
  const uint16_t all = uint16_t(m.dos().arena_end() - psp);

  // Asking for FFFFh paragraphs is the usual way to learn the most there is: the call fails with
  // error 8 and BX holds the largest size possible. For a resize that includes what the block
  // already has.
  Regs r = dos_call(m, 0x4A, 0xFFFF, psp);  // more than there is
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 8);
  EXPECT_EQ(r.bx, all);

  r = dos_call(m, 0x4A, 0x1000, psp);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, psp);
  // Shrinking the program cuts its block in two, and the new free block needs one paragraph for
  // its own control block, hence the extra 1.
  const uint16_t rest = uint16_t(all - 0x1000 - 1);

  r = dos_call(m, 0x48, 0xFFFF);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 8);
  EXPECT_EQ(r.bx, rest);

  const uint16_t a = dos_call(m, 0x48, 0x100).ax;
  const uint16_t b = dos_call(m, 0x48, 0x100).ax;
  const uint16_t c = dos_call(m, 0x48, 0x100).ax;
  // The program now ends at psp + 1000h, where the next control block lies, so the memory handed
  // out starts one paragraph on. For the same reason the blocks of 100h that follow are 101h
  // apart.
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
  // A's 100h, B's control block and B's 100h make 201h. The call reports failure, yet A keeps the
  // larger size, as the read of its control block at a - 1 shows.
  EXPECT_EQ(r.bx, 0x201);
  EXPECT_EQ(m.dos().arena_blocks().read(uint16_t(a - 1)).size, 0x201);

  r = dos_call(m, 0x4A, 0x80, a);  // shrinking leaves a free block in front of C
  EXPECT_FALSE(r.carry());
  // A had 201h paragraphs and keeps 80h. The new control block at a + 80h takes one, which leaves
  // 180h free. Its type is M because C still follows.
  const Mcb freed = m.dos().arena_blocks().read(uint16_t(a + 0x80));
  EXPECT_EQ(freed.owner, 0);
  EXPECT_EQ(freed.size, 0x180);
  EXPECT_EQ(freed.type, 'M');

  EXPECT_FALSE(dos_call(m, 0x49, 0, c).carry());
  r = dos_call(m, 0x48, 0xFFFF);  // the free blocks behind A join into one
  // From A to the end there are rest paragraphs. A keeps 80h of them and the control block of the
  // joined free block takes 1. Had the free blocks stayed apart, BX would hold less and the last
  // block would start further up.
  EXPECT_EQ(r.bx, rest - 0x81);
  EXPECT_EQ(m.dos().arena().back().segment, a + 0x80);

  r = dos_call(m, 0x48, 0);  // a block of no paragraphs is a block
  EXPECT_FALSE(r.carry());
  // The control block goes to a + 80h, where the free memory began, so the empty block's segment
  // is the one behind it.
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
  // One switch is on in each round. The resize round asks for 40h paragraphs while the program
  // holds all memory, a request that would otherwise succeed, so the refusal can come only from
  // the switch.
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
    // Taken after room was made, so that any difference found later comes from the refused call.
    // The last block is the free one in the allocate round and the program's own in the resize
    // round.
    const std::vector<Mcb> before = m.dos().arena();
    const Regs r = dos_call(m, c.ah, 0x40, psp);
    EXPECT_TRUE(r.carry()) << int(c.ah);
    EXPECT_EQ(r.ax, 8);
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
  // Replaces the start of the image by known text; the writes below take their bytes from there
  // through DS:DX.
  m.memory().far_write(p.image_segment, 0, std::vector<uint8_t>{'a', 'b', 'c'});
  struct Case {
    uint16_t handle, count;
    bool carry;
    uint16_t ax;
  };
  // Handle 2 is standard error and 1 is standard output. A count of 0 succeeds and adds nothing to
  // the stream, and the handle that isn't open sets carry with error 6 in AX.
  const Case cases[] = {{2, 3, false, 3}, {2, 0, false, 0}, {1, 2, false, 2}, {7, 1, true, 6}};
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
  // AL starts as 55h so that its change to 0 can be seen, and the other registers get values of
  // their own to show that they are left alone.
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
  const FarPtr break_before = m.vector(0x23);
  // A routine registered with the ROM gets an address that a vector can point to. This one does
  // nothing, because only the vector's coming back matters here.
  const FarPtr handler = m.rom().add("program's break handler", [](Regs&) {});
  uint16_t kept = 0;
  // The function passed in plays the program. It changes a vector and leaves a block allocated, so
  // that there is something for DOS to restore and release when 4Ch ends the run.
  const emupc::RunOutcome outcome = emupc::run_loaded(m, [&](uint16_t psp) {
    EXPECT_EQ(psp, p.psp);
    Regs r{};
    r.ax = 0x2523;
    r.ds = handler.seg;
    r.dx = handler.off;
    m.int_call(0x21, r);
    // The program was loaded with all memory, so it has to shrink its own block first or the
    // allocation that follows would find nothing.
    EXPECT_FALSE(dos_call(m, 0x4A, 0x100, psp).carry());
    kept = dos_call(m, 0x48, 0x20).ax;  // never freed
    r = Regs{};
    r.ax = 0x4C03;
    m.int_call(0x21, r);
    // Reached only if the call comes back. INT 21h with AH=4Ch has to leave the whole function,
    // not just the call.
    ADD_FAILURE() << "4Ch returned";
  });
  EXPECT_EQ(outcome.exit_code, 3);
  ASSERT_TRUE(m.dos().exit_report());
  // The report lists what the program owned at the moment it ended. It has to be taken before the
  // release, as the arena itself shows none of these blocks as the program's afterwards.
  std::vector<uint16_t> owned;
  for (const Mcb& b : m.dos().exit_report()->blocks_owned) owned.push_back(b.block());
  EXPECT_EQ(owned, (std::vector<uint16_t>{p.environment, p.psp, kept}));
  for (const Mcb& b : m.dos().arena()) EXPECT_NE(b.owner, p.psp) << "released at the end";
  EXPECT_EQ(emupc::Memory::linear(m.vector(0x23)), emupc::Memory::linear(break_before))
      << "the break vector comes back from the PSP";
  // The call is in the trace although it never came back, so a reader of the trace has to look at
  // returned before using the registers it left.
  EXPECT_FALSE(m.trace().interrupts(0x21, 0x4C).at(0).returned);

  Machine m2;
  m2.dos().load(exe_of(pattern(64)));
  EXPECT_THROW(emupc::run_loaded(m2, [](uint16_t) {}), emupc::EmulationError)
      << "returning from the entry is not an end";
}

// ---------------------------------------------------------------------------------
// BIOS

struct BiosCase {
  const char* name;
  AdapterKind adapter;
  // Left empty, the machine starts in the adapter's usual text mode: 03h on colour cards, 07h on
  // monochrome ones.
  std::optional<uint8_t> start_mode;
  // The last row's number, not the count: 24 for 25 rows, and 29 for the 30 rows of mode 12h.
  uint8_t rows_dl;        // AX=1130h with DL = 0: 0 when no EGA/VGA BIOS answers
  uint16_t height_cx;     // AX=1130h with CX = 9ABCh: unchanged without EGA/VGA BIOS
  uint8_t state_al;       // AX=1B00h: 1Bh on VGA, 00h left otherwise
  // 5003h is 50h, so 80 columns, in mode 03h. A start mode with bit 7 set, which asks the BIOS not
  // to clear the screen, comes back with that bit still on: 5083h.
  uint16_t video_state;   // AH=0Fh: AH = columns, AL = mode
  uint16_t crtc;          // 0040:0063
  // Bit 7 repeats the request not to clear memory, so a start in mode 83h turns 60h into E0h.
  uint8_t ega_info;       // 0040:0087
  uint8_t vga_flags;      // 0040:0089
  uint16_t cursor_shape;  // AH=03h, CX
  bool video_rom;         // 55h AAh at C000:0000
};

// DOSBox's machines cga, hercules, ega and vgaonly give the same answers except where
// it models the EGA BIOS on every card: it leaves 0040:0084-0089 filled (60h at 0087)
// on CGA and Hercules too, and it sets cursor 0607h in mode 07h. Real MDA, CGA and
// Hercules BIOSes know nothing of those bytes, and mode 07h sets 0B0Ch.
const BiosCase bios_cases[] = {
    {"none", AdapterKind::none, {}, 0, 0x9ABC, 0x00, 0x0000, 0x0000, 0x00, 0x00, 0x0000, false},
    {"mda", AdapterKind::mda, {}, 0, 0x9ABC, 0x00, 0x5007, 0x3B4, 0x00, 0x00, 0x0B0C, false},
    {"cga", AdapterKind::cga, {}, 0, 0x9ABC, 0x00, 0x5003, 0x3D4, 0x00, 0x00, 0x0607, false},
    {"hercules", AdapterKind::hercules, {}, 0, 0x9ABC, 0x00, 0x5007, 0x3B4, 0, 0, 0x0B0C, false},
    {"ega", AdapterKind::ega_colour, {}, 24, 14, 0x00, 0x5003, 0x3D4, 0x60, 0x00, 0x0607, true},
    {"ega10", AdapterKind::ega_colour, 0x10, 24, 14, 0x00, 0x5010, 0x3D4, 0x60, 0, 0x0607, true},
    {"egamono", AdapterKind::ega_mono, {}, 24, 14, 0x00, 0x5007, 0x3B4, 0x62, 0, 0x0B0C, true},
    {"vga", AdapterKind::vga, {}, 24, 16, 0x1B, 0x5003, 0x3D4, 0x60, 0x51, 0x0607, true},
    {"vga83", AdapterKind::vga, 0x83, 24, 16, 0x1B, 0x5083, 0x3D4, 0xE0, 0x51, 0x0607, true},
    {"vga12", AdapterKind::vga, 0x12, 29, 16, 0x1B, 0x5012, 0x3D4, 0x60, 0x51, 0x0607, true},
    {"vga07", AdapterKind::vga, 0x07, 24, 16, 0x1B, 0x5007, 0x3B4, 0x60, 0x51, 0x0B0C, true},
};

TEST(VideoBios, AnswersPerAdapter) {
  for (const BiosCase& c : bios_cases) {
    SCOPED_TRACE(c.name);
    MachineConfig config;
    config.adapter = c.adapter;
    config.start_mode = c.start_mode;
    Machine m(config);
    const uint16_t buffer = m.dos().load(exe_of(pattern(64))).image_segment;

    Regs r{};
    r.ax = 0x1130;
    // CX, ES and BP get odd values beforehand. An adapter whose BIOS doesn't know the call leaves
    // them as they are, and that is how a program can tell there was no answer.
    r.cx = 0x9ABC;
    r.es = 0x1234;
    r.bp = 0x5678;
    m.int_call(0x10, r);
    EXPECT_EQ(r.dl, c.rows_dl);
    EXPECT_EQ(r.cx, c.height_cx);
    EXPECT_EQ(r.ax, 0x1130);
    if (c.video_rom) {
      EXPECT_EQ(r.es, 0xC000) << "BH = 0: the INT 1Fh font in the video ROM";
      EXPECT_EQ(r.bp, emupc::VideoBios::font_8x8_upper);
    } else {
      EXPECT_EQ(r.es, 0x1234);
      EXPECT_EQ(r.bp, 0x5678);
    }

    // The first byte of the table is looked at afterwards: still F6h means that nothing was
    // written. DI is 0, so the table would start at the buffer's first byte.
    m.memory().fill(at(buffer), 64, 0xF6);
    r = Regs{};
    r.ax = 0x1B00;
    r.es = buffer;
    m.int_call(0x10, r);
    EXPECT_EQ(r.al, c.state_al);
    EXPECT_EQ(m.memory().read8(at(buffer)) == 0xF6, c.state_al != 0x1B)
        << "only a VGA BIOS fills the table";

    r = Regs{};
    r.ah = 0x0F;
    // Both halves start as FFh to tell them apart: the call returns the active page in BH and must
    // leave BL alone.
    r.bx = 0xFFFF;
    m.int_call(0x10, r);
    EXPECT_EQ(r.ax, c.video_state);
    EXPECT_EQ(r.bh, 0);
    EXPECT_EQ(r.bl, 0xFF);

    r = Regs{};
    r.ah = 0x03;
    m.int_call(0x10, r);
    EXPECT_EQ(r.cx, c.cursor_shape);
    // DH is the row and DL the column, so 0100h is row 1, column 0. Without an adapter there is no
    // screen and the position stays 0.
    EXPECT_EQ(r.dx, c.adapter == AdapterKind::none ? 0 : 0x0100) << "below the prompt line";

    const emupc::Memory& mem = m.memory();
    EXPECT_EQ(mem.read16(emupc::bda::linear + emupc::bda::crtc_port), c.crtc);
    EXPECT_EQ(mem.read8(emupc::bda::linear + emupc::bda::ega_info), c.ega_info);
    EXPECT_EQ(mem.read8(emupc::bda::linear + emupc::bda::vga_flags), c.vga_flags);
    // The bytes 55h and AAh read as the word AA55h, low byte first. This is the mark of an option
    // ROM, by which software finds a video BIOS.
    EXPECT_EQ(mem.read16(0xC0000) == 0xAA55, c.video_rom);
    if (!c.video_rom) {
      EXPECT_EQ(mem.read16(0xC0000), 0xFFFF) << "an empty ROM socket";
    }

    // The keyboard BIOS does not know the resident program's request.
    r = Regs{};
    r.ax = 0x5356;
    r.cx = 0x1111;
    m.int_call(0x16, r);
    EXPECT_EQ(r.ax, 0x5356);
    EXPECT_EQ(r.cx, 0x1111);
  }
}

// Asks AX=1B00h for the state table in ten modes and compares single fields by their offset. The
// lines code follows from rows times height: 25 x 8 = 200 is 0, 25 x 14 = 350 is 1, 25 x 16 = 400
// is 2 and 30 x 16 = 480 is 3.
TEST(VideoBios, VgaStateTableDescribesTheMode) {
  struct Case {
    uint8_t mode;
    uint16_t colours;  // word 27h (DOSBox)
    uint8_t rows;      // byte 22h
    uint16_t height;   // word 23h
    uint8_t pages;     // byte 29h
    uint8_t lines;     // byte 2Ah
  };
  const Case cases[] = {
      {0x03, 16, 25, 16, 8, 2}, {0x04, 4, 25, 8, 1, 0},  {0x06, 2, 25, 8, 1, 0},
      {0x07, 1, 25, 16, 8, 2},  {0x0D, 16, 25, 8, 8, 0}, {0x0F, 2, 25, 14, 2, 1},
      {0x10, 16, 25, 14, 2, 1}, {0x11, 2, 30, 16, 1, 3}, {0x12, 16, 30, 16, 1, 3},
      {0x13, 256, 25, 8, 1, 0},
  };
  for (const Case& c : cases) {
    MachineConfig config;
    config.start_mode = c.mode;
    Machine m(config);
    const uint16_t buffer = m.dos().load(exe_of(pattern(64))).image_segment;
    Regs r{};
    r.ax = 0x1B00;
    r.es = buffer;
    r.di = 0;
    m.int_call(0x10, r);
    const emupc::Memory& mem = m.memory();
    const uint32_t t = at(buffer);
    EXPECT_EQ(mem.read8(t + 0x04), c.mode);
    EXPECT_EQ(mem.read16(t + 0x27), c.colours) << int(c.mode);
    EXPECT_EQ(mem.read8(t + 0x22), c.rows) << int(c.mode);
    EXPECT_EQ(mem.read16(t + 0x23), c.height) << int(c.mode);
    EXPECT_EQ(mem.read8(t + 0x29), c.pages) << int(c.mode);
    EXPECT_EQ(mem.read8(t + 0x2A), c.lines) << int(c.mode);
    // Modes 07h and 0Fh are the monochrome ones, and in them the CRT controller answers at 3B4h
    // instead of 3D4h.
    EXPECT_EQ(mem.read16(t + 0x1E), c.mode == 0x07 || c.mode == 0x0F ? 0x3B4 : 0x3D4);
    // The table begins with a far pointer to a second, fixed one, whose first bytes have a bit for
    // each mode, eight modes to a byte from bit 0 up. 0Fh in byte 2 thus means modes 10h to 13h
    // and no more.
    const FarPtr table = mem.far_read_pointer(buffer, 0);
    EXPECT_EQ(mem.read8(emupc::Memory::linear(table)), 0xFF) << "modes 00h-07h supported";
    EXPECT_EQ(mem.read8(emupc::Memory::linear(table) + 2), 0x0F) << "modes 10h-13h supported";
  }
}

TEST(VideoBios, ReadsTheCellUnderTheCursor) {
  struct Case {
    AdapterKind adapter;
    uint8_t row, column;
    uint8_t character;
  };
  const Case cases[] = {
      {AdapterKind::vga, 0, 3, '>'},   {AdapterKind::vga, 1, 0, 'X'},
      {AdapterKind::vga, 1, 5, ' '},   {AdapterKind::mda, 0, 0, 'C'},
      {AdapterKind::cga, 24, 79, ' '}, {AdapterKind::ega_mono, 1, 1, 'Y'},
  };
  for (const Case& c : cases) {
    MachineConfig config;
    config.adapter = c.adapter;
    // Row 0 reads C:\>DIR, so column 3 holds the > sign. Cells behind the text and rows below it
    // are blanks, which the cases at 1,5 and 24,79 read.
    config.screen_lines = {"C:\\>DIR", "XY"};
    config.screen_attribute = 0x1E;
    config.cursor_row = c.row;
    config.cursor_column = c.column;
    Machine m(config);
    Regs r{};
    r.ah = 0x08;
    m.int_call(0x10, r);
    EXPECT_EQ(r.al, c.character) << emupc::adapter_name(c.adapter);
    // Blank cells carry the configured attribute too, not only those with text.
    EXPECT_EQ(r.ah, 0x1E) << emupc::adapter_name(c.adapter);
  }
}

TEST(VideoBios, RefusesConfigurationsNoBiosCanProduce) {
  // CGA has no monochrome text mode and MDA no colour one, a CGA BIOS doesn't know bit 7 of the
  // mode number, mode 12h needs a VGA, and a monochrome EGA can't show mode 03h. The constructor
  // throws, so no machine with such a state ever exists.
  for (auto [adapter, mode] : {std::pair{AdapterKind::cga, uint8_t(0x07)},
                               {AdapterKind::mda, uint8_t(0x03)},
                               {AdapterKind::cga, uint8_t(0x83)},
                               {AdapterKind::ega_colour, uint8_t(0x12)},
                               {AdapterKind::ega_mono, uint8_t(0x03)}}) {
    MachineConfig config;
    config.adapter = adapter;
    config.start_mode = mode;
    EXPECT_THROW(Machine{config}, std::invalid_argument) << emupc::adapter_name(adapter);
  }
}

// ---------------------------------------------------------------------------------
// Vector table

TEST(VectorTable, IntCallRunsWhatTheVectorPointsTo) {
  Machine m;
  m.dos().load(exe_of(pattern(64)));
  int hook_calls = 0;
  // The hook holds this by reference and reads it only when it runs. It must be filled before the
  // vector is changed, or the first INT 10h would chain to 0000:0000.
  FarPtr old_video{};
  const FarPtr hook = m.rom().add("video hook", [&](Regs& r) {
    ++hook_calls;
    // Calls the old address directly. Another int_call(0x10) would go through the vector and end
    // up in this hook again.
    m.call_routine(old_video, r);  // chain to what was there
  });

  Regs r{};
  // Function 35h returns a vector in ES:BX, while 25h takes the new one in DS:DX. FarPtr has the
  // offset first, so BX comes before ES.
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
  // One segment up adds 16 bytes and the offset gives 16 back, so the address is the same. The
  // lookup has to go by linear address for the hook to run a second time.
  m.int_call(0x10, r);
  EXPECT_EQ(hook_calls, 2);

  // No routine lives at this address, and the machine can't run code it doesn't know. The error
  // must name the interrupt and the address, segment first, so that a stray vector can be found.
  m.set_vector(0x10, FarPtr{0x1234, 0x5678});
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
    // A 16-bit output is a single event with the whole word, 0F02h, although a byte-wide device
    // sees two writes.
    m.out16(0x3C4, 0x0F02);
    m.in8(0x0278);
    Regs r{};
    r.ax = 0x1B00;
    r.es = p.image_segment;
    m.int_call(0x10, r);  // the BIOS reads the data area and writes 64 bytes: no events
    // A plain memory write by the program passes the guards but makes no event, so it isn't among
    // the six counted below.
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
  // AL = 1Bh is the answer of a VGA BIOS and AH keeps the function number, so AX goes from 1B00h
  // to 1B1Bh. The trace keeps the registers from before and after the call apart.
  EXPECT_EQ(e[2].out.ax, 0x1B1B);
  EXPECT_EQ(e[3].vector, 0x21);
  EXPECT_EQ(e[3].in.ah, 0x40);
  EXPECT_EQ(e[4].kind, TraceEvent::Kind::port_out8);
  EXPECT_EQ(e[4].port, 0x43);
  EXPECT_EQ(e[4].value, 0x36);
  EXPECT_EQ(e[5].in.ax, 0x4C00);
  EXPECT_FALSE(e[5].returned);
  // Strictly later, not just no earlier: each recorded action has to take some time on the
  // emulated clock.
  for (size_t i = 1; i < e.size(); ++i) EXPECT_GT(e[i].time, e[i - 1].time) << "time moves on";
}

// ---------------------------------------------------------------------------------
// Memory and guards

TEST(Memory, AddressesAsARealModePc) {
  Machine m;
  emupc::Memory& mem = m.memory();
  mem.write8(0x00010, 0x5A);
  // FFFF0h + 20h is 100010h, and with only 20 address lines the top bit is lost, which leaves
  // 00010h.
  EXPECT_EQ(mem.far_read8(0xFFFF, 0x0020), 0x5A) << "FFFF:0020 wraps to 00010h (A20 off)";
  // The second byte of a word at FFFFh would lie outside the segment. The machine refuses it and
  // doesn't wrap to offset 0, both in the memory itself and in the program's access through m;
  // FFFEh is the last offset that works.
  EXPECT_THROW(mem.far_read16(0x1000, 0xFFFF), emupc::EmulationError);
  EXPECT_THROW(m.read16(0x1000, 0xFFFF), emupc::EmulationError);
  EXPECT_NO_THROW(mem.far_read16(0x1000, 0xFFFE));

  mem.write8(0xF0000, 0x12);
  EXPECT_NE(mem.read8(0xF0000), 0x12) << "a write to ROM is lost";
  mem.write8(0xD0000, 0x12);
  EXPECT_EQ(mem.read8(0xD0000), 0xFF) << "an empty socket reads all ones";
  EXPECT_EQ(m.bus().in8(0x0278), 0xFF) << "an undecoded port reads FFh";

  // 16-bit port cycles reach byte-wide devices low byte first, at port and port + 1.
  struct Recorder : emupc::IoDevice {
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    // Answers with the low byte of the port number, so a 16-bit read shows which port gave which
    // half: 00h from 0300h and 01h from 0301h make 0100h.
    uint8_t in(uint16_t port) override { return uint8_t(port); }
    void out(uint16_t port, uint8_t value) override { writes.push_back({port, value}); }
  } device;
  // Both ends belong to the range. That is why a second range starting at 0301h overlaps it and is
  // refused below, as is a port the default adapter already has.
  m.bus().attach(0x0300, 0x0301, device, "recorder");
  m.bus().out16(0x0300, 0x0F02);
  EXPECT_EQ(device.writes,
            (std::vector<std::pair<uint16_t, uint8_t>>{{0x0300, 0x02}, {0x0301, 0x0F}}));
  EXPECT_EQ(m.bus().in16(0x0300), 0x0100);
  EXPECT_THROW(m.bus().attach(0x0301, 0x0302, device, "second"), std::logic_error);
  EXPECT_THROW(m.bus().attach(0x3C5, 0x3C5, device, "on the VGA"), std::logic_error);
}

TEST(Memory, ConventionalMemorySizeSetsTheTop) {
  MachineConfig config;
  config.memory_kb = 256;
  Machine m(config);
  const emupc::LoadedProgram p = m.dos().load(exe_of(pattern(64)));
  EXPECT_EQ(m.memory().read16(emupc::bda::linear + emupc::bda::memory_kb), 256);
  // 256 KB are 4000h paragraphs, and the arena ends one short of that, just as 640 KB give 9FFFh
  // and not A000h.
  EXPECT_EQ(m.dos().arena_end(), 0x3FFF);
  EXPECT_EQ(m.memory().read16(at(p.psp) + 2), 0x3FFF);
  // The first byte past 256 KB. The write is lost and the read finds nothing there, so a program
  // can't use more memory than the BIOS data area reports.
  m.memory().write8(0x40000, 0x12);
  EXPECT_EQ(m.memory().read8(0x40000), 0xFF) << "no RAM above 256 KB";
}

TEST(Guards, CatchTheFirstProgramAccessIntoForbiddenMemory) {
  Machine m;
  ExeFields s;
  s.image = pattern(1000);
  const emupc::LoadedProgram p = m.dos().load(make_exe(s));
  const emupc::GuardRange beyond = emupc::beyond_image_guard(p);
  // The guard starts at the byte behind the image, not at the next paragraph, and ends with the
  // program's block. Byte 1000 is therefore caught although it shares a paragraph with the image's
  // last bytes.
  EXPECT_EQ(beyond.first, at(p.image_segment) + 1000);
  EXPECT_EQ(beyond.end, at(uint16_t(p.psp + p.block_paragraphs)));
  m.guards().add(beyond);
  // Poisoned and guarded memory inside the image: a stray reader is caught before it
  // sees the F6h.
  m.memory().fill(at(p.image_segment) + 500, 100, 0xF6);
  m.guards().add(
      emupc::GuardRange{at(p.image_segment) + 500, at(p.image_segment) + 600, "poison", false});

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
  };
  // All cases run on the same machine with both guards in place. A violation must leave them
  // working, because the cases after the first one caught expect to be stopped too.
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
  // The PSP's 16 paragraphs and the 63 of the image, so the resize gives back exactly the memory
  // behind the image. Until then the program holds all of it, and the guard covers it to the end.
  const uint16_t keep = uint16_t(0x10 + (1000 + 15) / 16);
  EXPECT_FALSE(dos_call(m, 0x4A, keep, p.psp).carry());
  // 20h paragraphs are 512 bytes, offsets 0 to 1FFh. The allocation has to open just these within
  // the guarded range; the byte behind them and the control block in front stay forbidden.
  const uint16_t block = dos_call(m, 0x48, 0x20).ax;
  EXPECT_NO_THROW(m.write8(block, 0, 1));
  EXPECT_NO_THROW(m.write8(block, 0x1FF, 1));
  EXPECT_THROW(m.write8(block, 0x200, 1), emupc::GuardViolation) << "past the new block";
  EXPECT_THROW(m.read8(uint16_t(block - 1), 0), emupc::GuardViolation) << "its control block";
}

// ---------------------------------------------------------------------------------
// Clock and interrupt delivery

TEST(Interrupts, ADueRequestRunsTheVectorTheProgramSetOnceInterruptsAreOn) {
  Machine m;
  m.dos().load(exe_of(pattern(64)));
  // A device that asks for INT 08h once, at the first advance of the clock to its due time or past
  // it. Without the fired flag it would ask again each time the clock moves on.
  struct OneShot : emupc::TimedDevice {
    Machine& machine;
    emupc::Nanoseconds due;
    bool fired = false;
    OneShot(Machine& mm, emupc::Nanoseconds at_time) : machine(mm), due(at_time) {}
    void advance_to(emupc::Nanoseconds now) override {
      if (!fired && now >= due) {
        fired = true;
        machine.request_interrupt(0x08);
      }
    }
  } timer(m, 50000);
  m.clock().attach(timer);

  int ticks = 0;
  // Filled by the program before it installs the handler, which reads it only when an interrupt
  // comes. The handler calls the old routine directly, since INT 08h would lead back to itself.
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

    // The request falls due at 50,000 ns, in the middle of the wait that follows. Reading a port
    // moves the clock on, so the loop ends; the request must stay pending for all that time and
    // not be lost.
    m.cli();
    while (m.clock().now() < 100000) m.in8(0x3DA);
    EXPECT_EQ(ticks, 0) << "held while interrupts are off";
    // The held request is delivered before sti() returns, so the count can be checked in the next
    // statement without waiting.
    m.sti();
    EXPECT_EQ(ticks, 1) << "delivered at the end of STI";
    while (m.clock().now() < 200000) m.in8(0x3DA);
    EXPECT_EQ(ticks, 1) << "one request, one interrupt";
    r = Regs{};
    r.ax = 0x4C00;
    m.int_call(0x21, r);
  });
  // The trace must agree with the handler's count: one hardware interrupt, kept apart from those
  // the program calls itself. Its time is that of the delivery after 100,000 ns, not of the
  // request at 50,000.
  size_t hardware = 0;
  for (const TraceEvent& e : m.trace().events())
    if (e.kind == TraceEvent::Kind::hardware_interrupt) {
      ++hardware;
      EXPECT_EQ(e.vector, 0x08);
      EXPECT_GE(e.time, 100000u);
    }
  EXPECT_EQ(hardware, 1u);
}

}  // namespace

// The viewer stub as the DOS build made it: the flat code segment that every picture
// executable carries, and the linked program behind it.
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/viewer_state.h"
#include "builder/picture_file.h"
#include "payload/layout.h"

namespace {

// Compares the stub's bytes with the constants in layout and with initial_state, then looks at the
// linked ELF program for what the flat bytes cannot show. The first four tests take a fresh copy
// from stub_bytes() and check size, entry jump, state record and end marker. The last two fill a
// LinkedStub through read_linked_stub() and use its section and symbol addresses as offsets into
// the stub.
std::vector<uint8_t> stub_bytes() {
  const std::span<const uint8_t> s = builder::viewer_stub();
  return {s.begin(), s.end()};
}

// Low byte first, as the 8086 stores words: 34h 12h reads as 1234h. at() throws if either byte
// lies outside.
uint16_t word_at(const std::vector<uint8_t>& b, size_t at) {
  return uint16_t(b.at(at) | b.at(at + 1) << 8);
}

TEST(StubImage, HasTheFixedSizeSoEveryPayloadBeginsAtTheSamePlace) {
  EXPECT_EQ(stub_bytes().size(), layout::stub_code_bytes);
  EXPECT_EQ(layout::payload_code_offset, layout::stub_code_bytes);
}

TEST(StubImage, BeginsWithANearJumpOverTheStateRecord) {
  const std::vector<uint8_t> s = stub_bytes();
  ASSERT_GE(s.size(), layout::state_offset + sizeof(ViewerState));
  ASSERT_EQ(s[0], 0xE9) << "not the 3-byte near jump";
  // The displacement counts from the byte after the 3-byte jump, which is where the state record
  // starts; 0 would land on the record's first byte. The cast wraps at 64K as the 16-bit
  // instruction pointer does.
  const uint32_t target = uint16_t(layout::state_offset + word_at(s, 1));
  EXPECT_GE(target, layout::state_offset + sizeof(ViewerState)) << "jumps into the state record";
  EXPECT_LT(target, layout::stub_code_bytes - layout::end_marker_bytes);
}

TEST(StubImage, HoldsTheInitialStateBehindTheJump) {
  const std::vector<uint8_t> s = stub_bytes();
  ASSERT_GE(s.size(), layout::state_offset + sizeof(ViewerState));
  uint8_t expected[sizeof(ViewerState)];
  std::memcpy(expected, &initial_state, sizeof expected);
  for (size_t i = 0; i < sizeof expected; ++i)
    EXPECT_EQ(s[layout::state_offset + i], expected[i]) << "state record byte " << i;
  // The loop above has matched these bytes to initial_state, so this holds its first word to zero
  // as well.
  EXPECT_EQ(word_at(s, layout::state_offset), 0) << "the page count is the builder's to write";
}

TEST(StubImage, EndsWithTheEndMarker) {
  const std::vector<uint8_t> s = stub_bytes();
  ASSERT_GE(s.size(), layout::end_marker_bytes);
  const uint8_t* marker = s.data() + s.size() - layout::end_marker_bytes;
  EXPECT_EQ(marker[0], layout::signature_high);
  EXPECT_EQ(marker[1], layout::signature_low);
  for (size_t i = 0; i < sizeof layout::end_marker_tail; ++i)
    EXPECT_EQ(marker[2 + i], layout::end_marker_tail[i]) << "tail byte " << i;
}

// The linked program that the flat binary was made from (VIEWER_STUB_ELF, set by the
// build).
struct LinkedStub {
  std::vector<uint8_t> file;
  std::vector<Elf32_Shdr> sections;
  // Runs parallel to sections: the same index names the same section.
  std::vector<std::string> section_names;
  // Symbol values by name; if a name occurs twice, the later entry replaces the earlier.
  std::map<std::string, uint32_t> symbols;
};

// On failure returns false with the reason in why, and out may be partly filled. Sections are
// appended, so out must start empty.
bool read_linked_stub(LinkedStub& out, std::string& why) {
  const std::filesystem::path path = VIEWER_STUB_ELF;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot read " + path.string();
    return false;
  }
  out.file.assign(std::istreambuf_iterator<char>(in), {});
  auto fail = [&](const char* reason) {
    why = path.string() + ": " + reason;
    return false;
  };
  const std::vector<uint8_t>& f = out.file;
  Elf32_Ehdr eh;
  if (f.size() < sizeof eh) return fail("too short for an ELF header");
  // Copied out rather than cast, since nothing guarantees a structure's alignment inside a byte
  // vector; the section and symbol entries are read the same way.
  std::memcpy(&eh, f.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS32)
    return fail("not a 32-bit ELF file");
  // Summed in 64 bits so that a huge offset cannot wrap round and pass. The loop below reads the
  // table without further checks.
  if (eh.e_shentsize != sizeof(Elf32_Shdr) ||
      uint64_t(eh.e_shoff) + uint64_t(eh.e_shnum) * sizeof(Elf32_Shdr) > f.size())
    return fail("bad section table");
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    Elf32_Shdr sh;
    std::memcpy(&sh, f.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
    out.sections.push_back(sh);
  }
  // Stops at the zero byte or the end of the file, so an offset beyond the file gives an empty
  // name.
  auto string_at = [&](const Elf32_Shdr& table, uint32_t at) {
    std::string s;
    for (uint64_t p = uint64_t(table.sh_offset) + at; p < f.size() && f[p]; ++p) s += char(f[p]);
    return s;
  };
  if (eh.e_shstrndx >= out.sections.size()) return fail("no section names");
  for (const Elf32_Shdr& sh : out.sections)
    out.section_names.push_back(string_at(out.sections[eh.e_shstrndx], sh.sh_name));
  for (const Elf32_Shdr& sh : out.sections) {
    // A symbol table's sh_link is the index of the section holding its names.
    if (sh.sh_type != SHT_SYMTAB || sh.sh_link >= out.sections.size()) continue;
    if (uint64_t(sh.sh_offset) + sh.sh_size > f.size()) return fail("bad symbol table");
    // A partial entry at the end is left unread: with 16-byte entries, a size of 40 gives those at
    // 0 and 16.
    for (uint32_t at = 0; at + sizeof(Elf32_Sym) <= sh.sh_size; at += sizeof(Elf32_Sym)) {
      Elf32_Sym sym;
      std::memcpy(&sym, f.data() + sh.sh_offset + at, sizeof sym);
      out.symbols[string_at(out.sections[sh.sh_link], sym.st_name)] = sym.st_value;
    }
  }
  return true;
}

// The program may shrink its memory block to its load image, so everything it uses must
// lie inside the stub's bytes: no section placed behind them, none left out of the file.
TEST(StubImage, KeepsEverythingItUsesInsideItsOwnBytes) {
  LinkedStub elf;
  std::string why;
  ASSERT_TRUE(read_linked_stub(elf, why)) << why;
  bool any_allocated = false;
  for (size_t i = 0; i < elf.sections.size(); ++i) {
    const Elf32_Shdr& sh = elf.sections[i];
    // Only sections with SHF_ALLOC occupy memory when the program runs; debug data and symbol
    // tables may be any size.
    if (!(sh.sh_flags & SHF_ALLOC) || sh.sh_size == 0) continue;
    any_allocated = true;
    EXPECT_NE(sh.sh_type, uint32_t(SHT_NOBITS))
        << elf.section_names[i] << " takes memory without bytes in the file";
    EXPECT_LE(uint64_t(sh.sh_addr) + sh.sh_size, layout::stub_code_bytes)
        << elf.section_names[i] << " reaches beyond the stub";
  }
  // Keeps the test from passing because the loop skipped every section.
  EXPECT_TRUE(any_allocated);
}

TEST(StubImage, PutsTheStackBetweenTheDataAndTheEndMarker) {
  LinkedStub elf;
  std::string why;
  ASSERT_TRUE(read_linked_stub(elf, why)) << why;
  // Checked first because operator[] below would quietly insert 0 for a missing name, and a
  // MIN_STACK of 0 would accept any stack.
  for (const char* name : {"g_state", "__data_end", "__stack_top", "MIN_STACK"})
    ASSERT_TRUE(elf.symbols.count(name)) << "no symbol " << name;
  EXPECT_EQ(elf.symbols["g_state"], layout::state_offset);
  const uint32_t top = elf.symbols["__stack_top"];
  const uint32_t bottom = elf.symbols["__data_end"];
  EXPECT_EQ(top, layout::stub_code_bytes - layout::end_marker_bytes);
  // Must hold before the unsigned subtraction, which would otherwise wrap to a huge size and pass.
  // MIN_STACK's value is a byte count, not an address.
  ASSERT_LE(bottom, top);
  EXPECT_GE(top - bottom, elf.symbols["MIN_STACK"]);

  // The flat binary has the same bytes: the stack area is zero, the marker lies above it.
  const std::vector<uint8_t> s = stub_bytes();
  ASSERT_EQ(s.size(), layout::stub_code_bytes);
  // ASSERT stops at the first byte that is not zero instead of reporting every one in the area.
  for (uint32_t at = bottom; at < top; ++at) ASSERT_EQ(s[at], 0) << "stack byte at " << at;
}

}  // namespace

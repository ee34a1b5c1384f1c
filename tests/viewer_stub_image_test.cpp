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

#include "base/payload_format.h"
#include "base/viewer_state.h"
#include "builder/picture_file.h"
#include "display/palette.h"
#include "payload/layout.h"
#include "payload/stub_check.h"
#include "tools/stubpack/elf_file.h"
#include "tools/stubpack/lz.h"

namespace {

std::vector<uint8_t> stub_bytes() {
  const std::span<const uint8_t> s = builder::viewer_stub();
  return {s.begin(), s.end()};
}

uint16_t word_at(const std::vector<uint8_t>& b, size_t at) {
  return uint16_t(b.at(at) | b.at(at + 1) << 8);
}

TEST(StubImage, HasTheFixedSizeSoEveryPayloadBeginsAtTheSamePlace) {
  EXPECT_EQ(stub_bytes().size(), layout::stub_code_bytes);
  EXPECT_EQ(layout::payload_code_offset, layout::stub_code_bytes);
}

// The jump goes past the page count and the check word into the head's code.
TEST(StubImage, BeginsWithANearJumpPastThePageCountAndTheCheckWord) {
  const std::vector<uint8_t> s = stub_bytes();
  ASSERT_EQ(s[0], 0xE9) << "not the 3-byte near jump";
  const uint32_t target = uint16_t(layout::state_offset + word_at(s, 1));
  EXPECT_GE(target, layout::check_word_offset + 2);
  EXPECT_LT(target, layout::stub_check_end) << "the check of the stub is not what runs first";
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
  std::vector<std::string> section_names;
  std::map<std::string, uint32_t> symbols;
};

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
  std::memcpy(&eh, f.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS32)
    return fail("not a 32-bit ELF file");
  if (eh.e_shentsize != sizeof(Elf32_Shdr) ||
      uint64_t(eh.e_shoff) + uint64_t(eh.e_shnum) * sizeof(Elf32_Shdr) > f.size())
    return fail("bad section table");
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    Elf32_Shdr sh;
    std::memcpy(&sh, f.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
    out.sections.push_back(sh);
  }
  auto string_at = [&](const Elf32_Shdr& table, uint32_t at) {
    std::string s;
    for (uint64_t p = uint64_t(table.sh_offset) + at; p < f.size() && f[p]; ++p) s += char(f[p]);
    return s;
  };
  if (eh.e_shstrndx >= out.sections.size()) return fail("no section names");
  for (const Elf32_Shdr& sh : out.sections)
    out.section_names.push_back(string_at(out.sections[eh.e_shstrndx], sh.sh_name));
  for (const Elf32_Shdr& sh : out.sections) {
    if (sh.sh_type != SHT_SYMTAB || sh.sh_link >= out.sections.size()) continue;
    if (uint64_t(sh.sh_offset) + sh.sh_size > f.size()) return fail("bad symbol table");
    for (uint32_t at = 0; at + sizeof(Elf32_Sym) <= sh.sh_size; at += sizeof(Elf32_Sym)) {
      Elf32_Sym sym;
      std::memcpy(&sym, f.data() + sh.sh_offset + at, sizeof sym);
      out.symbols[string_at(out.sections[sh.sh_link], sym.st_name)] = sym.st_value;
    }
  }
  return true;
}

// The program runs in the run area behind the load image, whose paragraphs the memory
// block keeps: everything it uses must lie inside it, the zero-initialised data too.
TEST(StubImage, KeepsEverythingItUsesInsideTheRunArea) {
  LinkedStub elf;
  std::string why;
  ASSERT_TRUE(read_linked_stub(elf, why)) << why;
  bool any_allocated = false;
  for (size_t i = 0; i < elf.sections.size(); ++i) {
    const Elf32_Shdr& sh = elf.sections[i];
    if (!(sh.sh_flags & SHF_ALLOC) || sh.sh_size == 0) continue;
    any_allocated = true;
    EXPECT_LE(uint64_t(sh.sh_addr) + sh.sh_size, layout::run_area_paragraphs * 16u)
        << elf.section_names[i] << " reaches beyond the run area";
  }
  EXPECT_TRUE(any_allocated);
}

TEST(StubImage, PutsTheStackAtTheTopOfTheRunArea) {
  LinkedStub elf;
  std::string why;
  ASSERT_TRUE(read_linked_stub(elf, why)) << why;
  for (const char* name : {"g_state", "__bss_end", "__stack_top", "MIN_STACK"})
    ASSERT_TRUE(elf.symbols.count(name)) << "no symbol " << name;
  EXPECT_EQ(elf.symbols["g_state"], layout::state_offset);
  const uint32_t top = elf.symbols["__stack_top"];
  const uint32_t bottom = elf.symbols["__bss_end"];
  EXPECT_EQ(top, layout::run_area_paragraphs * 16u);
  ASSERT_LE(bottom, top);
  EXPECT_GE(top - bottom, elf.symbols["MIN_STACK"]);
}

// The stub that the builder embeds is the linked program: its head as linked (the check
// word apart), then the program packed, which the reference unpacker, step for step the
// start-up code's, turns back into the linked bytes behind the state record's page
// count: the record's initial values first. The check word is the one of the whole
// stub.
TEST(StubImage, UnpacksToTheLinkedProgramAndTheInitialState) {
  std::string why;
  const auto elf = stubpack::read_elf(VIEWER_STUB_ELF, why);
  ASSERT_TRUE(elf) << why;
  ASSERT_TRUE(elf->sections.count(".head") && elf->sections.count(".run"));
  const std::vector<uint8_t>& head = elf->sections.at(".head").bytes;
  const std::vector<uint8_t>& run = elf->sections.at(".run").bytes;
  const std::vector<uint8_t> s = stub_bytes();
  ASSERT_GT(s.size(), head.size());
  for (size_t i = 0; i < head.size(); ++i)
    if (!stub_check::outside_check(i)) {
      ASSERT_EQ(s[i], head[i]) << "head byte " << i;
    }
  EXPECT_EQ(stub_check::stored_check_word(s), stub_check::check_word(s));

  const size_t unpack_start = layout::state_offset + 2;
  ASSERT_GT(run.size(), layout::state_offset + sizeof(ViewerState));
  const auto unpacked =
      stubpack::unpack(std::span(s).subspan(head.size()), run.size() - unpack_start);
  ASSERT_TRUE(unpacked) << "the packed program does not unpack";
  EXPECT_TRUE(std::equal(unpacked->begin(), unpacked->end(), run.begin() + unpack_start))
      << "the packed program unpacks to other bytes";
  uint8_t expected[sizeof(ViewerState)];
  std::memcpy(expected, &initial_state, sizeof expected);
  for (size_t i = 2; i < sizeof expected; ++i)
    EXPECT_EQ((*unpacked)[i - 2], expected[i]) << "state record byte " << i;
}

// The run area begins far enough behind the image's pages that a planar picture's saved
// palette, at the start of its streams, cannot reach it even when the file ends at the
// payload start.
static_assert(layout::run_gap_paragraphs * 16u >=
              format::stream_offset(true) + saved_palette_bytes);

}  // namespace

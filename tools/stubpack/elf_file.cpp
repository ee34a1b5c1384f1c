/*
 * Reads a whole 32-bit ELF file into memory and copies out its sections and symbol values by name.
 * The header, the section table and the extent of each section with file bytes are checked against
 * the file size first, so that the copying afterwards can index the bytes directly. A failed check
 * returns nothing and leaves the reason, with the path, in the caller's string.
 */
#include "tools/stubpack/elf_file.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace stubpack {

std::optional<ElfFile> read_elf(const std::string& path, std::string& why) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    why = "cannot read " + path;
    return std::nullopt;
  }
  const std::vector<uint8_t> f(std::istreambuf_iterator<char>(in), {});
  auto fail = [&](const char* reason) {
    why = path + ": " + reason;
    return std::nullopt;
  };
  Elf32_Ehdr eh;
  if (f.size() < sizeof eh) return fail("too short for an ELF header");
  std::memcpy(&eh, f.data(), sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS32)
    return fail("not a 32-bit ELF file");
  // The sum is taken in 64 bits, since an offset near 4 GB would wrap in 32 and pass. The index
  // test also refuses a file without sections.
  if (eh.e_shentsize != sizeof(Elf32_Shdr) ||
      uint64_t(eh.e_shoff) + uint64_t(eh.e_shnum) * sizeof(Elf32_Shdr) > f.size() ||
      eh.e_shstrndx >= eh.e_shnum)
    return fail("bad section table");
  std::vector<Elf32_Shdr> headers(eh.e_shnum);
  std::memcpy(headers.data(), f.data() + eh.e_shoff, eh.e_shnum * sizeof(Elf32_Shdr));
  for (const Elf32_Shdr& sh : headers)
    if (sh.sh_type != SHT_NOBITS && uint64_t(sh.sh_offset) + sh.sh_size > f.size())
      return fail("a section lies beyond the end of the file");
  // Stops at the NUL, the table's end or the file's end; the last matters for a table without file
  // bytes, whose extent was not checked.
  auto string_at = [&](const Elf32_Shdr& table, uint32_t at) {
    std::string s;
    for (uint64_t p = uint64_t(table.sh_offset) + at;
         p < f.size() && p < uint64_t(table.sh_offset) + table.sh_size && f[p]; ++p)
      s += char(f[p]);
    return s;
  };

  ElfFile out;
  for (const Elf32_Shdr& sh : headers) {
    ElfSection s;
    s.address = sh.sh_addr;
    s.size = sh.sh_size;
    s.has_bytes = sh.sh_type != SHT_NOBITS;
    if (s.has_bytes)
      s.bytes.assign(f.begin() + sh.sh_offset, f.begin() + sh.sh_offset + sh.sh_size);
    // Of sections with the same name, the last one stays.
    out.sections[string_at(headers[eh.e_shstrndx], sh.sh_name)] = std::move(s);
    if (sh.sh_type != SHT_SYMTAB || sh.sh_link >= headers.size()) continue;
    for (uint32_t at = 0; at + sizeof(Elf32_Sym) <= sh.sh_size; at += sizeof(Elf32_Sym)) {
      Elf32_Sym sym;
      std::memcpy(&sym, f.data() + sh.sh_offset + at, sizeof sym);
      const std::string name = string_at(headers[sh.sh_link], sym.st_name);
      if (!name.empty()) out.symbols[name] = sym.st_value;
    }
  }
  return out;
}

}  // namespace stubpack

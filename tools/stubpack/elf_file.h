// The little of a 32-bit ELF file that the stub packer needs: section contents and
// addresses by name, and symbol values.
#pragma once

#include <stdint.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace stubpack {

struct ElfSection {
  uint32_t address = 0;
  uint32_t size = 0;
  bool has_bytes = false;  // false for a section that takes memory but no file bytes
  std::vector<uint8_t> bytes;
};

struct ElfFile {
  std::map<std::string, ElfSection> sections;
  std::map<std::string, uint32_t> symbols;
};

// The file, or nothing with the reason in `why`.
std::optional<ElfFile> read_elf(const std::string& path, std::string& why);

}  // namespace stubpack

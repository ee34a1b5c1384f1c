// The MZ executable header, as DOS reads it to load a program.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace emupc {

// The fixed fields of the header, up to the relocation table's offset.
constexpr size_t executable_header_fields = 28;

struct Relocation {
  uint16_t offset;
  uint16_t segment;  // relative to the load image
};

struct ExeHeader {
  uint16_t last_page_bytes;  // bytes used in the last 512-byte page, 0 = all 512
  uint16_t pages;
  uint16_t header_paragraphs;
  uint16_t min_extra;  // paragraphs the program needs beyond its image
  uint16_t max_extra;  // paragraphs it would like; FFFFh = all there is
  uint16_t ss, sp, ip, cs;
  std::vector<Relocation> relocations;

  // Bytes of the file that the header declares, header included.
  uint32_t declared_file_bytes() const;
  uint32_t header_bytes() const { return uint32_t(header_paragraphs) * 16; }
  // The load image as declared: the declared file less the header.
  uint32_t declared_image_bytes() const;
};

// Reads and checks the header; throws LoadError for anything DOS would refuse.
ExeHeader parse_exe_header(std::span<const uint8_t> file);

}  // namespace emupc

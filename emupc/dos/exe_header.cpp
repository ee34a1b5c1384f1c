#include "emupc/dos/exe_header.h"

#include <string>

#include "emupc/errors.h"

namespace emupc {

namespace {
uint16_t word_at(std::span<const uint8_t> f, size_t at) { return uint16_t(f[at] | f[at + 1] << 8); }
}  // namespace

uint32_t ExeHeader::declared_file_bytes() const {
  const uint32_t whole = uint32_t(pages) * 512;
  return last_page_bytes == 0 ? whole : whole - 512 + last_page_bytes;
}

uint32_t ExeHeader::declared_image_bytes() const {
  const uint32_t file = declared_file_bytes();
  return file > header_bytes() ? file - header_bytes() : 0;
}

ExeHeader parse_exe_header(std::span<const uint8_t> file) {
  // DOS runs a file too short for the header's fields as a COM program, whatever its
  // first two bytes say; this loader takes executables only.
  if (file.size() < executable_header_fields)
    throw LoadError("a file of " + std::to_string(file.size()) + " bytes, shorter than the " +
                    std::to_string(executable_header_fields) +
                    " bytes of an executable header: DOS runs it as a COM program");
  // DOS takes either byte order of the signature.
  const bool mz = (file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M');
  if (!mz) throw LoadError("no MZ signature: not an executable file");
  ExeHeader h{};
  h.last_page_bytes = word_at(file, 2);
  h.pages = word_at(file, 4);
  const uint16_t relocation_count = word_at(file, 6);
  h.header_paragraphs = word_at(file, 8);
  h.min_extra = word_at(file, 10);
  h.max_extra = word_at(file, 12);
  h.ss = word_at(file, 14);
  h.sp = word_at(file, 16);
  h.ip = word_at(file, 20);
  h.cs = word_at(file, 22);
  const uint16_t relocation_table = word_at(file, 24);

  if (h.pages == 0) throw LoadError("the header declares no pages");
  if (h.last_page_bytes > 512)
    throw LoadError("the header declares more than 512 bytes in the last page");
  // A header longer than the file is a file cut inside its header: DOS loads it with an
  // empty image (see Dos::load).
  if (h.header_bytes() < executable_header_fields)
    throw LoadError("the header is shorter than its own fields");
  if (h.header_bytes() > h.declared_file_bytes())
    throw LoadError("the header is longer than the file it declares");
  const size_t table_end = size_t(relocation_table) + 4 * size_t(relocation_count);
  if (relocation_count && table_end > h.header_bytes())
    throw LoadError("the relocation table runs out of the header");
  if (relocation_count && table_end > file.size())
    throw LoadError("the relocation table runs past the end of the file");
  for (uint16_t i = 0; i < relocation_count; ++i) {
    const size_t at = relocation_table + 4 * size_t(i);
    h.relocations.push_back(Relocation{word_at(file, at), word_at(file, at + 2)});
  }
  return h;
}

}  // namespace emupc

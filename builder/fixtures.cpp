/*
 * Puts together in memory a file whose pieces follow one another as header, banner, filler stub,
 * end marker and payload, and, separately, planar picture parts whose layout fields are settled
 * only once the extras and the streams are in place.
 */
#include "builder/fixtures.h"

#include "builder/picture_file.h"

namespace builder::fixture {

std::vector<uint8_t> reference_layout_file(std::span<const uint8_t> payload) {
  constexpr uint8_t filler = 0xF6;
  // Worked out before anything is appended, because the header and the page count are both made
  // from it. It holds only while the pieces in front of the payload add up to the reference
  // offset.
  const uint64_t length = uint64_t(layout::reference_payload_file_offset) + payload.size();
  const uint16_t pages = page_count_for(length);

  std::vector<uint8_t> file;
  const auto head = exe_header(length);
  file.insert(file.end(), head.begin(), head.end());
  const auto text = banner();
  file.insert(file.end(), text.begin(), text.end());
  const size_t stub_at = file.size();
  file.insert(file.end(), layout::reference_stub_bytes, filler);
  // Low byte first, as the x86 stores a word: 300 pages (012Ch) become 2Ch, 01h.
  file[stub_at + layout::state_offset] = uint8_t(pages & 0xFF);
  file[stub_at + layout::state_offset + 1] = uint8_t(pages >> 8);
  const auto marker = end_marker();
  file.insert(file.end(), marker.begin(), marker.end());
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

PayloadParts planar_parts(uint8_t mode, uint16_t plane_bytes, bool extras) {
  PayloadParts parts;
  PictureHeader& h = parts.header;
  h.mode_byte = mode;
  h.plane_byte_count = plane_bytes;
  for (uint8_t i = 0; i < 16; ++i) h.attribute_palette[i] = i;
  h.register_setup = 1;
  h.max_x = 639;
  h.max_y = 479;
  h.plane_count = 4;
  h.bytes_per_line = 80;
  if (extras) {
    DacTable dac{};
    for (size_t c = 0; c < 64; ++c) {
      // Bits 2, 1 and 0 of the index add 42 to red, green and blue, bits 5, 4 and 3 add 21, so no
      // value passes 63, the most a 6-bit DAC takes. Entry 20 (010100b) gives 42, 21, 0.
      dac[3 * c + 0] = uint8_t((c & 4 ? 42 : 0) + (c & 32 ? 21 : 0));
      dac[3 * c + 1] = uint8_t((c & 2 ? 42 : 0) + (c & 16 ? 21 : 0));
      dac[3 * c + 2] = uint8_t((c & 1 ? 42 : 0) + (c & 8 ? 21 : 0));
    }
    parts.dac_table = dac;
    RegisterBlock r;
    r.clocking_mode = 0x01;
    r.memory_mode = 0x06;
    r.misc_output = 0xE3;
    parts.registers = r;
  }
  for (int k = 0; k < 4; ++k) {
    // Plane k: runs of 0 and FFh of length k + 3, with a counting byte between them,
    // so that each stream mixes runs and literals.
    std::vector<uint8_t> plane(plane_bytes);
    // Plane 0 has cells of four bytes and begins 00 00 00 00 01 FF FF FF 02: the first counting
    // byte is itself 0 and lengthens the first run by one.
    for (size_t i = 0; i < plane.size(); ++i) {
      const size_t cell = i / size_t(k + 4);
      plane[i] = i % size_t(k + 4) == 0 ? uint8_t(cell) : (cell & 1 ? 0xFF : 0x00);
    }
    parts.streams.push_back(encode_plane_stream(plane));
  }
  // Comes last, since the stream sizes and the flag for the extras depend on what was put into the
  // parts above.
  settle_layout_fields(parts);
  return parts;
}

}  // namespace builder::fixture

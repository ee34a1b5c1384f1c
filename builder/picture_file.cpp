/*
 * Builds a DOS executable in memory by joining an MZ header, a banner, the viewer stub and a
 * payload. wrap_payload drives the rest: it works out the final length first, since the page count
 * derived from it goes both into the MZ header and into the stub's own state. The payload bytes
 * are copied as they come, without a look at their contents.
 */
#include "builder/picture_file.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "viewer/stub_image.h"

namespace builder {

namespace {

void put16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v & 0xFF);
  at[1] = uint8_t(v >> 8);
}

}  // namespace

std::span<const uint8_t> viewer_stub() { return viewer_stub_image(); }

uint16_t page_count_for(uint64_t file_length) {
  // Tested before the narrowing cast: the longest file gives 65534 + 1 = FFFFh, and one byte more
  // would wrap to 0. A 1000-byte file counts 1 + 1 = 2 pages.
  if (file_length > max_file_length)
    throw std::length_error("a picture executable of " + std::to_string(file_length) +
                            " bytes would need more than FFFFh pages; at most " +
                            std::to_string(max_file_length) + " bytes fit");
  return uint16_t(file_length / 512 + 1);
}

std::array<uint8_t, layout::exe_header_bytes> exe_header(uint64_t file_length) {
  std::array<uint8_t, layout::exe_header_bytes> h{};
  put16(&h[0], mz::signature);
  put16(&h[2], mz::last_page_bytes);
  put16(&h[4], page_count_for(file_length));
  put16(&h[6], mz::relocation_count);
  put16(&h[8], mz::header_paragraphs);
  put16(&h[10], mz::min_extra);
  put16(&h[12], mz::max_extra);
  // SS counts from the start of the loaded image, where the banner lies, so the stack grows down
  // from the banner's end over its text.
  put16(&h[14], mz::initial_ss);
  put16(&h[16], mz::initial_sp);
  put16(&h[18], mz::checksum);
  put16(&h[20], mz::initial_ip);
  put16(&h[22], mz::initial_cs);
  put16(&h[24], mz::relocation_table_offset);
  put16(&h[26], mz::overlay_number);
  put16(&h[28], mz::reserved_word);
  // Bytes 30-47 stay zero: the empty relocation table and padding.
  return h;
}

std::array<uint8_t, layout::banner_bytes> banner() {
  // The loops below write without a bounds test, so the fit is proved at compile time: 1 + 47 + 2
  // + 38 + 2 + 1 + 5 = 96 bytes.
  static_assert(1 + notice_line_1.size() + 2 + notice_line_2.size() + 2 + 1 + version_tag.size() <=
                layout::banner_bytes);
  std::array<uint8_t, layout::banner_bytes> b{};
  size_t at = 0;
  b[at++] = '\r';
  for (std::string_view line : {notice_line_1, notice_line_2}) {
    for (char c : line) b[at++] = uint8_t(c);
    b[at++] = '\r';
    b[at++] = '\n';
  }
  b[at++] = text_eof_mark;
  for (char c : version_tag) b[at++] = uint8_t(c);
  return b;
}

// wrap_payload does not append this, because the stub already ends with its marker.
std::array<uint8_t, layout::end_marker_bytes> end_marker() {
  std::array<uint8_t, layout::end_marker_bytes> m{};
  m[0] = layout::signature_high;
  m[1] = layout::signature_low;
  std::copy(std::begin(layout::end_marker_tail), std::end(layout::end_marker_tail), m.begin() + 2);
  return m;
}

std::vector<uint8_t> wrap_payload(std::span<const uint8_t> payload) {
  const std::span<const uint8_t> stub = viewer_stub();
  // The payload's offset is a constant, so a stub of another size would put the payload where the
  // header's count does not expect it.
  if (stub.size() != layout::stub_code_bytes)
    throw std::logic_error("the embedded viewer stub is " + std::to_string(stub.size()) +
                           " bytes, not " + std::to_string(layout::stub_code_bytes));
  const uint64_t length = uint64_t(layout::payload_file_offset) + payload.size();
  // Called before anything is allocated, so an overlong payload throws early.
  const uint16_t pages = page_count_for(length);

  std::vector<uint8_t> file;
  file.reserve(size_t(length));
  const auto head = exe_header(length);
  file.insert(file.end(), head.begin(), head.end());
  const auto text = banner();
  file.insert(file.end(), text.begin(), text.end());
  file.insert(file.end(), stub.begin(), stub.end());
  // Patches the copy, not the shared stub image, and must come after the stub is inserted, when
  // bytes B3h and B4h exist.
  put16(&file[image_pages_file_offset], pages);
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

}  // namespace builder

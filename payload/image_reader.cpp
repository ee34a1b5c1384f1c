#include "payload/image_reader.h"

#include "payload/layout.h"
#include "platform/platform.h"

uint32_t program_block_bytes() {
  return uint32_t(far_read16(uint16_t(state().driver.psp_segment - 1), 3)) * 16;
}

uint32_t image_end() {
  // The executable header declares 511 bytes in the last page: the image ends one byte
  // short of the last full page.
  // image_pages is taken for the size that DOS loaded, and the viewer has no way to
  // know better: DOS loads what the header's own page count declares (and the file
  // holds), and tells the program nothing of it. When the header declares fewer pages
  // than image_pages, the bytes between are read as whatever that memory held before:
  // stale, but inside the program's own block, which the bound below keeps.
  const uint32_t pages = state().driver.image_pages;
  const uint32_t declared = pages != 0 ? pages * 512 - 1 : 0;
  // The image begins 16 paragraphs into the program's block, behind the prefix.
  const uint32_t block = program_block_bytes();
  const uint32_t owned = block > 256 ? block - 256 : 0;
  const uint32_t image =
      declared > layout::exe_header_bytes ? declared - layout::exe_header_bytes : 0;
  return image < owned ? image : owned;
}

ImageReader image_reader_at(ImageOffset position) {
  const uint32_t end = image_end();
  ImageReader r;
  r.seg = uint16_t(image_segment() + (position >> 16) * 0x1000);
  r.off = uint16_t(position);
  r.left = position < end ? end - position : 0;
  return r;
}

bool read_image_byte(ImageReader& r, uint8_t& value) {
  if (r.left == 0) {
    value = 0;
    return false;
  }
  --r.left;
  select_source(r.seg);
  value = source_next8(r.off);
  if (r.off == 0) r.seg = uint16_t(r.seg + 0x1000);
  return true;
}

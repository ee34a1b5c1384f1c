#include "payload/line_decoder.h"

#include "payload/image_reader.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t first_run = 0xC1;
constexpr uint8_t run_count_bits = 0x3F;

// The next stream byte, checked against the end of the load image; the source window
// moves on by 64K when the offset wraps.
bool next_byte(LineSource& src, uint8_t& value) {
  if (src.left == 0) return false;
  --src.left;
  value = source_next8(src.off);
  if (src.off == 0) {
    src.seg = uint16_t(src.seg + 0x1000);
    select_source(src.seg);
  }
  return true;
}

}  // namespace

LineSource line_source_at(ImageOffset position) {
  const ImageReader r = image_reader_at(position);
  return LineSource{r.seg, r.off, r.left};
}

bool decode_line(LineSource& src, uint16_t seg, uint16_t off, uint16_t length) {
  select_source(src.seg);
  select_target(seg);
  uint16_t written = 0;
  while (written < length) {
    uint8_t b;
    if (!next_byte(src, b)) return false;
    if (b >= first_run) {
      uint8_t value;
      if (!next_byte(src, value)) return false;
      const uint8_t count = b & run_count_bits;
      target_fill8(off, count, value);
      written = uint16_t(written + count);
    } else {
      target_write8(off++, b);
      ++written;
    }
  }
  return true;
}

#include "payload/line_decoder.h"

#include "base/payload_format.h"
#include "payload/image_reader.h"
#include "platform/platform.h"

namespace {

namespace line_item = format::line_item;

// The most one item reads; it writes at least one byte.
constexpr uint16_t item_input_max = line_item::max_item_bytes;

// One item at source offset `in`, written at `out`; both move on past it.
__attribute__((always_inline)) inline void decode_item(uint16_t& in, uint16_t& out) {
  const uint8_t b = source_next8(in);
  if (line_item::is_run(b)) {
    const uint8_t value = source_next8(in);
    target_fill8(out, line_item::run_count(b), value);
  } else {
    target_write8(out, b);
    ++out;
  }
}

// Decodes items from source offset `in` on while an item begins at or before `last`, so
// that both bytes an item may read lie in the source window, until the output reaches
// `end`. A function of its own, so that the offsets and both bounds stay in registers
// (SI and DI for the string instructions). Returns true once the line is complete.
__attribute__((noinline)) bool decode_window(uint16_t& in_at, uint16_t last, uint16_t& out_at,
                                             uint16_t end) {
  uint16_t in = in_at;
  uint16_t out = out_at;
  bool complete = false;
  do {
    decode_item(in, out);
    if (out >= end) {
      complete = true;
      break;
    }
  } while (in <= last);
  in_at = in;
  out_at = out;
  return complete;
}

// Decodes items until the output reaches `end`, for a window that holds more than the
// rest of the line can take: an item writes at least one byte for every two it reads.
// The one bound of the loop stays in a register. Returns the source offset behind the
// line.
//
// ES is borrowed for the target window meanwhile, so that a literal is one store and a
// run one string store without a segment swap.
__attribute__((noinline)) uint16_t decode_to_end(uint16_t in, uint16_t out, uint16_t end) {
  target_borrow_es();
  do {
    const uint8_t b = source_next8(in);
    if (line_item::is_run(b)) {
      const uint8_t value = source_next8(in);
      target_fill8_es(out, line_item::run_count(b), value);
    } else {
      target_store8_es(out, b);
    }
  } while (out < end);
  target_return_es();
  return in;
}

// One item read byte by byte, for the few that lie across the end of a 64K window or
// near the end of the image. False when the image ends inside it.
bool decode_item_checked(LineSource& src, uint16_t& out) {
  uint8_t b;
  if (!read_image_byte(src, b)) return false;
  if (line_item::is_run(b)) {
    uint8_t value;
    if (!read_image_byte(src, value)) return false;
    target_fill8(out, line_item::run_count(b), value);
  } else {
    target_write8(out, b);
    ++out;
  }
  return true;
}

}  // namespace

LineSource line_source_at(ImageOffset position) { return image_reader_at(position); }

bool decode_line(LineSource& src, uint16_t seg, uint16_t off, uint16_t length) {
  select_target(seg);
  uint16_t out = off;
  const uint16_t end = uint16_t(off + length);
  while (out < end) {
    select_source(src.seg);
    const uint32_t to_segment_end = 0x10000 - uint32_t(src.off);
    const uint32_t window = src.left < to_segment_end ? src.left : to_segment_end;
    if (window >= item_input_max * uint32_t(end - out) + item_input_max) {
      // The whole rest of the line lies in the window: the usual case.
      const uint16_t first = src.off;
      src.off = decode_to_end(first, out, end);
      src.left -= uint16_t(src.off - first);
      return true;
    }
    if (window > item_input_max) {
      // Every item that begins at or before `last` ends inside the window, short of
      // the segment's end.
      const uint16_t first = src.off;
      const uint16_t last = uint16_t(first + window - item_input_max - 1);
      const bool complete = decode_window(src.off, last, out, end);
      src.left -= uint16_t(src.off - first);
      if (complete) return true;
    } else if (!decode_item_checked(src, out)) {
      return false;
    }
  }
  return true;
}

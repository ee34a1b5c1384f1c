#include "payload/plane_decoder.h"

#include "payload/image_reader.h"
#include "payload/picture_header.h"
#include "platform/platform.h"

namespace {

// A mark above the eight flag bits: once the items of a group have been shifted out of
// the flag, only the mark is left.
constexpr uint16_t group_end_mark = 0x100;
// The most a group can read (its flag byte and eight runs) and write (eight runs of 255).
constexpr uint16_t group_input_max = 1 + 8 * 2;
constexpr uint16_t group_output_max = 8 * 255;

// Decodes whole groups from source offset `in` on while a group begins at or before
// `last`, so that every byte a group may read lies in the source window. A group that
// cannot fill the plane is decoded without a look at the output, its eight items
// unrolled (eight literals are one copy); near the end of the plane the output is
// looked at once per item. Returns true once the plane is full.
//
// ES is borrowed for the target window meanwhile, so that a literal is one string move
// and a run one string store without a segment swap. A photo's groups are mostly
// literals: the runs are laid out of their way, a run pays the jump back over its
// bytes.
__attribute__((flatten)) bool decode_window(uint16_t& in_at, uint16_t last, uint16_t& out_at,
                                            uint16_t limit) {
  // Offsets in locals, so that they stay in the registers that the string
  // instructions use.
  uint16_t in = in_at;
  uint16_t out = out_at;
  // Below this offset a group cannot fill the plane.
  const uint16_t unchecked_end = limit > group_output_max ? uint16_t(limit - group_output_max) : 0;
  bool full = false;
  target_borrow_es();
  do {
    const uint8_t flag = source_next8(in);
    if (out < unchecked_end) {
      if (flag == 0) {
        copy_to_target_es(in, out, 8);
        continue;
      }
#pragma GCC unroll 8
      for (int i = 0; i < 8; ++i) {
        if (__builtin_expect(flag & (1 << i), 0)) {
          const uint8_t count = source_next8(in);
          target_fill8_es(out, count, source_next8(in));
        } else {
          move_to_target8_es(in, out);
        }
      }
    } else {
      for (uint16_t items = uint16_t(flag | group_end_mark); items != 1; items >>= 1) {
        if (items & 1) {
          uint16_t count = source_next8(in);
          const uint8_t value = source_next8(in);
          const uint16_t room = uint16_t(limit - out);
          if (count >= room) {
            count = room;
            full = true;
          }
          target_fill8_es(out, count, value);
          if (full) break;
        } else {
          move_to_target8_es(in, out);
          if (out == limit) {
            full = true;
            break;
          }
        }
      }
      if (full) break;
    }
  } while (in <= last);
  target_return_es();
  in_at = in;
  out_at = out;
  return full;
}

// The next stream byte, checked against the end of the load image; source_segment
// follows the reader into the next 64K segment.
bool next_byte(ImageReader& src, uint8_t& value) {
  if (!read_image_byte(src, value)) return false;
  state().planes.source_segment = src.seg;
  return true;
}

// One group read byte by byte, for the few groups that lie across the end of a 64K
// window or near the end of the image. Returns false when decoding ends.
bool decode_group_checked(ImageReader& src, uint16_t& out, uint16_t limit) {
  uint8_t flag;
  if (!next_byte(src, flag)) return false;
  for (uint8_t item = 1; item != 0; item = uint8_t(item << 1)) {
    uint8_t value;
    if (!next_byte(src, value)) return false;
    uint16_t count = 1;
    if (flag & item) {
      count = value;
      if (!next_byte(src, value)) return false;
    }
    const uint16_t room = uint16_t(limit - out);
    target_fill8(out, count < room ? count : room, value);
    if (out == limit) return false;
  }
  return true;
}

}  // namespace

void decode_plane_stream(ImageOffset start) {
  ViewerState::PlaneDecoding& st = state().planes;
  const uint16_t limit = plane_byte_count();
  if (limit == 0) return;
  ImageReader src = image_reader_at(start);
  uint16_t out = 0;
  select_target(st.target_segment);
  for (;;) {
    st.source_segment = src.seg;
    select_source(src.seg);
    const uint32_t to_segment_end = 0x10000 - uint32_t(src.off);
    const uint32_t window = src.left < to_segment_end ? src.left : to_segment_end;
    if (window > group_input_max) {
      const uint16_t first = src.off;
      const uint16_t last = uint16_t(first + window - group_input_max - 1);
      const bool full = decode_window(src.off, last, out, limit);
      src.left -= uint16_t(src.off - first);
      if (full) return;
    } else if (!decode_group_checked(src, out, limit)) {
      return;
    }
  }
}

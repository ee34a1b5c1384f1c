#include "driver/line_placement.h"

#include "adapter/chipset.h"
#include "base/viewer_state.h"
#include "display/palette.h"
#include "payload/line_decoder.h"
#include "payload/picture_header.h"
#include "platform/bios_calls.h"
#include "platform/platform.h"
#include "platform/vga_registers.h"

namespace {

// The line buffer follows the palette save area of the work buffer.
constexpr uint16_t line_buffer = palette_area_bytes;

struct Line {
  uint16_t width;   // pixels
  uint16_t length;  // decoded bytes
  uint16_t y;
};

void place_bios_pixels(const Line& line) {
  const uint16_t work = state().driver.work_segment;
  for (uint16_t x = 0; x < line.width; ++x)
    bios_write_pixel(far_read8(work, uint16_t(line_buffer + x)), x, line.y);
}

void place_banked(const Line& line) {
  const uint32_t address = uint32_t(line.y) * line.width;
  select_bank(uint16_t(address >> 16));
  uint16_t from = line_buffer;
  uint16_t to = uint16_t(address);
  select_source(state().driver.work_segment);
  select_target(screen_segment);
  if (uint32_t(to) + line.width < 0x10000) {
    copy_to_target(from, to, line.width);
    return;
  }
  // The line reaches or crosses the end of the bank: the rest goes to the next one.
  const uint16_t first = uint16_t(0x10000 - to);
  copy_to_target(from, to, first);
  select_bank(uint16_t((address + first) >> 16));
  to = 0;
  copy_to_target(from, to, uint16_t(line.width - first));
}

// `count` bytes of the line buffer from `from` to the screen at seg:off, on into the
// next 64K segment where the offset wraps (at B000h, or A000h in the chipset's bank).
void copy_plane_row(uint16_t from, uint16_t seg, uint16_t off, uint16_t count) {
  select_source(state().driver.work_segment);
  for (;;) {
    const uint32_t room = 0x10000 - uint32_t(off);
    const uint16_t part = count < room ? count : uint16_t(room);
    select_target(plane_window(seg));
    copy_to_target(from, off, part);
    count = uint16_t(count - part);
    if (count == 0) return;
    seg = uint16_t(seg + 0x1000);
  }
}

// Four plane rows of bytes_per_line bytes each (cut to a quarter of the decoded line),
// plane 0 first, all to the same place, while they fit the window.
void place_planes(const Line& line) {
  ViewerState::LinePlacement& at = state().lines;
  const uint16_t row = plane_row_bytes(header_word(format::header::bytes_per_line), line.length);
  if (row == 0) return;
  // A line that begins a 64K segment moves on to it first; one that would not fit stays
  // where it is, and so does every line after it.
  uint16_t seg = at.line_write_segment;
  if (at.line_write_offset == 0) seg = uint16_t(seg + 0x1000);
  if (!plane_row_fits(uint32_t(seg - screen_segment) * 16 + at.line_write_offset, row)) return;
  at.line_write_segment = seg;
  for (uint8_t k = 0; k < 4; ++k) {
    vga::seq_write(vga::Seq::map_mask, vga::plane_bit(k));
    copy_plane_row(uint16_t(line_buffer + k * row), at.line_write_segment, at.line_write_offset,
                   row);
  }
  const uint16_t next = uint16_t(at.line_write_offset + row);
  if (next < at.line_write_offset && next != 0)
    at.line_write_segment = uint16_t(at.line_write_segment + 0x1000);
  at.line_write_offset = next;
  vga::seq_write(vga::Seq::map_mask, vga::all_planes);
}

}  // namespace

void draw_line_picture() {
  const ViewerState& st = state();
  const bool byte_a_pixel = colours_256();
  const bool banked = chipset_found();
  Line line;
  line.width = header_word(format::header::width);
  line.length = byte_a_pixel ? line.width : uint16_t(line.width >> 1);
  const uint16_t height = header_word(format::header::height);

  LineSource source = line_source_at(st.payload.stream_ptr);
  for (line.y = 0; line.y < height; ++line.y) {
    if (!decode_line(source, st.driver.work_segment, line_buffer, line.length)) return;
    if (!byte_a_pixel)
      place_planes(line);
    else if (banked)
      place_banked(line);
    else
      place_bios_pixels(line);
  }
}

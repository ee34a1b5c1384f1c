// The decoding benchmark as a DOS program: the viewer core's plane stream decoder, built
// for DOS exactly as in the stub, against the hand-written yardstick decoder and plain
// copies, timed with the BIOS tick count (0040:006Ch, 18.2 ticks a second).
//
//   BENCH N     N decodes of the whole picture (every plane) per measurement
//
// The program is wrapped like a picture executable: its code segment, then a planar
// payload with four streams. First both decoders decode every plane once into memory
// buffers, which must agree byte for byte; then mode 12h is set and each measurement
// decodes (or copies) the four planes onto the screen, N times over. The figures go to
// handle 2, one "name value" pair a line:
//
//   plane_bytes 38400        stream_bytes 35000      runs N
//   check agree              (or: check differ PLANE OFFSET)
//   checksum HEX             of the four planes as decoded, for the host to compare
//   compiled_ticks T         assembly_ticks T        copy_movsb_ticks T
//   copy_movsd_ticks T
#include <stdint.h>

#include "base/viewer_state.h"
#include "driver/driver.h"
#include "payload/image_reader.h"
#include "payload/picture_header.h"
#include "payload/plane_decoder.h"
#include "platform/bios_calls.h"
#include "platform/platform.h"
#include "platform/vga_registers.h"

extern "C" {
void yardstick_decode(uint32_t source, uint16_t target_segment, uint16_t plane_bytes);
void copy_bytes(uint32_t source, uint16_t target_segment, uint16_t count);
void copy_dwords(uint32_t source, uint16_t target_segment, uint16_t count);
}

// The end of the code segment, where the payload begins (linker script).
extern const uint8_t __stub_end[];

namespace {

constexpr uint16_t planes = 4;

void write_text(const char* text, uint16_t length) { dos_write(2, text, length); }

// One output line, built up in a small buffer.
struct Line {
  char text[64];
  uint16_t length = 0;

  Line& put(const char* s) {
    while (*s && length < sizeof text - 2) text[length++] = *s++;
    return *this;
  }
  Line& number(uint32_t v, uint32_t base = 10) {
    char digits[12];
    uint16_t n = 0;
    do {
      const uint32_t d = v % base;
      digits[n++] = char(d < 10 ? '0' + d : 'A' + d - 10);
      v /= base;
    } while (v != 0);
    while (n > 0 && length < sizeof text - 2) text[length++] = digits[--n];
    return *this;
  }
  void end() {
    text[length++] = '\r';
    text[length++] = '\n';
    write_text(text, length);
  }
};

[[noreturn]] void fail(const char* why) {
  Line().put("error ").put(why).end();
  dos_terminate(1);
}

uint16_t ticks() { return far_read16(0x0040, 0x006C); }

// The first N of the command tail, in decimal; 1 when there is none.
uint16_t runs_from_tail(uint16_t psp) {
  const uint8_t length = far_read8(psp, 0x80);
  uint32_t n = 0;
  for (uint16_t i = 0; i < length; ++i) {
    const uint8_t c = far_read8(psp, uint16_t(0x81 + i));
    if (c >= '0' && c <= '9' && n < 10000) n = n * 10 + (c - '0');
  }
  return n == 0 ? 1 : uint16_t(n);
}

// A load image position as a normalised far pointer: segment high, offset (below 16) low.
uint32_t far_pointer(uint32_t position) {
  const uint16_t seg = uint16_t(state().driver.psp_segment + 0x10 + (position >> 4));
  return uint32_t(seg) << 16 | (position & 0x0F);
}

uint16_t allocate(uint16_t bytes) {
  uint16_t segment;
  if (!dos_allocate(uint16_t((uint32_t(bytes) + 15) >> 4), segment))
    fail("not enough memory for the buffers");
  return segment;
}

void map_mask(uint8_t k) { vga::seq_write(vga::Seq::map_mask, vga::plane_bit(uint8_t(k))); }

// Ticks for `runs` passes of `pass`, started on a tick edge.
template <typename F>
uint16_t measure(uint16_t runs, F pass) {
  const uint16_t before = ticks();
  while (ticks() == before) {
  }
  const uint16_t start = ticks();
  for (uint16_t i = 0; i < runs; ++i) pass();
  return uint16_t(ticks() - start);
}

}  // namespace

void viewer_main(uint16_t psp_segment) {
  ViewerState& st = state();
  st.driver.psp_segment = psp_segment;
  const uint16_t runs = runs_from_tail(psp_segment);

  // The payload behind the code segment: header, DAC table and register block, streams.
  load_picture_header(true, layout::code_image_offset + uint32_t(uintptr_t(__stub_end)));
  const uint16_t plane_bytes = plane_byte_count();
  if (plane_bytes == 0 || line_coded()) fail("not a planar picture");
  uint32_t start[planes];
  uint32_t stream_bytes = 0;
  for (uint16_t k = 0; k < planes; ++k) {
    start[k] = st.payload.stream_ptr + stream_bytes;
    stream_bytes += header_word(format::header::stream_size_slot(k));
  }

  // Keep the load image, give back the rest, and take two buffers of one plane each.
  if (!dos_resize_block(psp_segment, uint16_t(st.driver.image_pages * 32 + 16)))
    fail("cannot shrink the program's memory");
  const uint16_t compiled_buffer = allocate(plane_bytes);
  const uint16_t assembly_buffer = allocate(plane_bytes);

  // Both decoders into memory, compared byte for byte; a checksum of what they made.
  uint16_t sum_a = 0, sum_b = 0;
  for (uint16_t k = 0; k < planes; ++k) {
    st.planes.target_segment = compiled_buffer;
    decode_plane_stream(start[k]);
    yardstick_decode(far_pointer(start[k]), assembly_buffer, plane_bytes);
    for (uint16_t i = 0; i < plane_bytes; ++i) {
      const uint8_t a = far_read8(compiled_buffer, i);
      if (a != far_read8(assembly_buffer, i)) {
        Line().put("check differ ").number(k).put(" ").number(i).end();
        dos_terminate(1);
      }
      sum_a = uint16_t(sum_a + a);
      sum_b = uint16_t(sum_b + sum_a);
    }
  }

  bios_set_mode(format::video_mode::vga_640x480);
  const uint16_t compiled = measure(runs, [&] {
    for (uint16_t k = 0; k < planes; ++k) {
      map_mask(uint8_t(k));
      st.planes.target_segment = screen_segment;
      decode_plane_stream(start[k]);
    }
  });
  const uint16_t assembly = measure(runs, [&] {
    for (uint16_t k = 0; k < planes; ++k) {
      map_mask(uint8_t(k));
      yardstick_decode(far_pointer(start[k]), screen_segment, plane_bytes);
    }
  });
  // The copies take each plane's bytes from a memory buffer.
  const uint16_t movsb = measure(runs, [&] {
    for (uint16_t k = 0; k < planes; ++k) {
      map_mask(uint8_t(k));
      copy_bytes(uint32_t(compiled_buffer) << 16, screen_segment, plane_bytes);
    }
  });
  const uint16_t movsd = measure(runs, [&] {
    for (uint16_t k = 0; k < planes; ++k) {
      map_mask(uint8_t(k));
      copy_dwords(uint32_t(compiled_buffer) << 16, screen_segment, plane_bytes);
    }
  });
  bios_set_mode(format::video_mode::colour_text);

  Line().put("plane_bytes ").number(plane_bytes).end();
  Line().put("stream_bytes ").number(stream_bytes).end();
  Line().put("runs ").number(runs).end();
  Line().put("check agree").end();
  Line().put("checksum ").number(uint32_t(sum_b) << 16 | sum_a, 16).end();
  Line().put("compiled_ticks ").number(compiled).end();
  Line().put("assembly_ticks ").number(assembly).end();
  Line().put("copy_movsb_ticks ").number(movsb).end();
  Line().put("copy_movsd_ticks ").number(movsd).end();
  dos_terminate(0);
}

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

#include "driver/driver.h"
#include "driver/state.h"
#include "payload/image_reader.h"
#include "payload/picture_header.h"
#include "payload/plane_decoder.h"
#include "platform/platform.h"

extern "C" {
void yardstick_decode(uint32_t source, uint16_t target_segment, uint16_t plane_bytes);
void copy_bytes(uint32_t source, uint16_t target_segment, uint16_t count);
void copy_dwords(uint32_t source, uint16_t target_segment, uint16_t count);
}

// The end of the code segment, where the payload begins (linker script).
extern const uint8_t __stub_end[];

namespace {

constexpr uint16_t planes = 4;

void write_text(const char* text, uint16_t length) {
  Regs r{};
  r.ah = 0x40;
  r.bx = 2;
  r.cx = length;
  const FarPtr at = data_address(text);
  r.ds = at.seg;
  r.dx = at.off;
  int_call(0x21, r);
}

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

uint8_t image_byte(uint32_t position) {
  ImageReader r = image_reader_at(position);
  uint8_t value = 0;
  if (!read_image_byte(r, value)) fail("payload beyond the end of the image");
  return value;
}

// A load image position as a normalised far pointer: segment high, offset (below 16) low.
uint32_t far_pointer(uint32_t position) {
  const uint16_t seg = uint16_t(state().psp_segment + 0x10 + (position >> 4));
  return uint32_t(seg) << 16 | (position & 0x0F);
}

uint16_t allocate(uint16_t bytes) {
  Regs r{};
  r.ah = 0x48;
  r.bx = uint16_t((uint32_t(bytes) + 15) >> 4);
  int_call(0x21, r);
  if (r.carry()) fail("not enough memory for the buffers");
  return r.ax;
}

void map_mask(uint8_t planes_mask) { port_out16(port(0x3C4), uint16_t(planes_mask << 8 | 0x02)); }

void set_mode(uint8_t mode) {
  Regs r{};
  r.ax = mode;
  int_call(0x10, r);
}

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
  st.psp_segment = psp_segment;
  const uint16_t runs = runs_from_tail(psp_segment);

  // The payload behind the code segment: header, DAC table and register block, streams.
  const uint32_t payload = layout::code_image_offset + uint32_t(uintptr_t(__stub_end));
  for (uint16_t i = 0; i < layout::header_bytes; ++i)
    st.picture_header[i] = image_byte(payload + i);
  st.header_mode_raw = st.picture_header[header::mode_byte];
  st.picture_header[header::mode_byte] &= 0x7F;
  st.stream_ptr = payload + layout::header_bytes;
  if (st.header_mode_raw & 0x80) {
    for (uint16_t i = 0; i < layout::register_block_bytes; ++i)
      st.register_block[i] = image_byte(st.stream_ptr + layout::dac_table_bytes + i);
    st.stream_ptr += layout::dac_table_bytes + layout::register_block_bytes;
  }
  const uint16_t plane_bytes = header_word(header::plane_byte_count);
  if (plane_bytes == 0 || plane_bytes == 0xFFFF) fail("not a planar picture");
  uint32_t start[planes];
  uint32_t stream_bytes = 0;
  for (uint16_t k = 0; k < planes; ++k) {
    start[k] = st.stream_ptr + stream_bytes;
    stream_bytes += header_word(uint8_t(header::stream_sizes + 2 * k));
  }

  // Keep the load image, give back the rest, and take two buffers of one plane each.
  Regs r{};
  r.ah = 0x4A;
  r.es = psp_segment;
  r.bx = uint16_t(st.image_pages * 32 + 16);
  int_call(0x21, r);
  if (r.carry()) fail("cannot shrink the program's memory");
  const uint16_t compiled_buffer = allocate(plane_bytes);
  const uint16_t assembly_buffer = allocate(plane_bytes);

  // Both decoders into memory, compared byte for byte; a checksum of what they made.
  uint16_t sum_a = 0, sum_b = 0;
  for (uint16_t k = 0; k < planes; ++k) {
    st.target_segment = compiled_buffer;
    decode_plane_stream(start[k], uint8_t(1 << k));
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

  set_mode(0x12);
  const uint16_t compiled = measure(runs, [&] {
    for (uint16_t k = 0; k < planes; ++k) {
      st.target_segment = screen_segment;
      decode_plane_stream(start[k], uint8_t(1 << k));
    }
  });
  const uint16_t assembly = measure(runs, [&] {
    for (uint16_t k = 0; k < planes; ++k) {
      map_mask(uint8_t(1 << k));
      yardstick_decode(far_pointer(start[k]), screen_segment, plane_bytes);
    }
  });
  // The copies take each plane's bytes from a memory buffer.
  const uint16_t movsb = measure(runs, [&] {
    for (uint16_t k = 0; k < planes; ++k) {
      map_mask(uint8_t(1 << k));
      copy_bytes(uint32_t(compiled_buffer) << 16, screen_segment, plane_bytes);
    }
  });
  const uint16_t movsd = measure(runs, [&] {
    for (uint16_t k = 0; k < planes; ++k) {
      map_mask(uint8_t(1 << k));
      copy_dwords(uint32_t(compiled_buffer) << 16, screen_segment, plane_bytes);
    }
  });
  set_mode(0x03);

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

// The decoding benchmark as a DOS program: the viewer core's plane stream decoder, built
// for DOS exactly as in the stub, against the hand-written yardstick decoder and plain
// copies, timed with the BIOS tick count (0040:006Ch, 18.2 ticks a second).
//
//   BENCH N     N decodes of the whole picture (every plane) per measurement
//   BENCH W     one whole run of the yardstick: the four planes decoded once into
//               buffers of their own, then the end, with nothing written; the host
//               times it from outside against the viewer's whole run in buffer mode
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
#include "bench/dos_bench.h"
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

using bench::OutputLine;

void map_mask(uint8_t k) { vga::seq_write(vga::Seq::map_mask, vga::plane_bit(uint8_t(k))); }

// A "W" in the command tail.
bool whole_run_asked(uint16_t psp) {
  const uint8_t length = far_read8(psp, 0x80);
  for (uint16_t i = 0; i < length; ++i)
    if (far_read8(psp, uint16_t(0x81 + i)) == 'W') return true;
  return false;
}

}  // namespace

void viewer_main(uint16_t psp_segment) {
  ViewerState& st = state();
  st.driver.psp_segment = psp_segment;
  const uint16_t runs = bench::runs_from_tail(psp_segment);

  // The payload behind the code segment: header, DAC table and register block, streams.
  load_picture_header(true, layout::code_image_offset + uint32_t(uintptr_t(__stub_end)));
  const uint16_t plane_bytes = plane_byte_count();
  if (plane_bytes == 0 || line_coded()) bench::fail("not a planar picture");
  uint32_t start[planes];
  uint32_t stream_bytes = 0;
  for (uint16_t k = 0; k < planes; ++k) {
    start[k] = st.payload.stream_ptr + stream_bytes;
    stream_bytes += header_word(format::header::stream_size_slot(k));
  }

  // Keep the load image, give back the rest, and take two buffers of one plane each.
  bench::keep_load_image_only();
  if (whole_run_asked(psp_segment)) {
    // What the viewer does in buffer mode, by the hand-written decoder: each plane into a
    // buffer of one plane (a resident program's, for the viewer).
    for (uint16_t k = 0; k < planes; ++k)
      yardstick_decode(bench::far_pointer(start[k]), bench::allocate(plane_bytes), plane_bytes);
    dos_terminate(0);
  }
  const uint16_t compiled_buffer = bench::allocate(plane_bytes);
  const uint16_t assembly_buffer = bench::allocate(plane_bytes);

  // Both decoders into memory, compared byte for byte; a checksum of what they made.
  uint16_t sum_a = 0, sum_b = 0;
  for (uint16_t k = 0; k < planes; ++k) {
    st.planes.target_segment = compiled_buffer;
    decode_plane_stream(start[k]);
    yardstick_decode(bench::far_pointer(start[k]), assembly_buffer, plane_bytes);
    for (uint16_t i = 0; i < plane_bytes; ++i) {
      const uint8_t a = far_read8(compiled_buffer, i);
      if (a != far_read8(assembly_buffer, i)) {
        OutputLine().put("check differ ").number(k).put(" ").number(i).end();
        dos_terminate(1);
      }
      sum_a = uint16_t(sum_a + a);
      sum_b = uint16_t(sum_b + sum_a);
    }
  }

  bios_set_mode(format::video_mode::vga_640x480);
  const uint16_t compiled = bench::measure(runs, [&] {
    for (uint16_t k = 0; k < planes; ++k) {
      map_mask(uint8_t(k));
      st.planes.target_segment = screen_segment;
      decode_plane_stream(start[k]);
    }
  });
  const uint16_t assembly = bench::measure(runs, [&] {
    for (uint16_t k = 0; k < planes; ++k) {
      map_mask(uint8_t(k));
      yardstick_decode(bench::far_pointer(start[k]), screen_segment, plane_bytes);
    }
  });
  // The copies take each plane's bytes from a memory buffer.
  const uint16_t movsb = bench::measure(runs, [&] {
    for (uint16_t k = 0; k < planes; ++k) {
      map_mask(uint8_t(k));
      copy_bytes(uint32_t(compiled_buffer) << 16, screen_segment, plane_bytes);
    }
  });
  const uint16_t movsd = bench::measure(runs, [&] {
    for (uint16_t k = 0; k < planes; ++k) {
      map_mask(uint8_t(k));
      copy_dwords(uint32_t(compiled_buffer) << 16, screen_segment, plane_bytes);
    }
  });
  bios_set_mode(format::video_mode::colour_text);

  OutputLine().put("plane_bytes ").number(plane_bytes).end();
  OutputLine().put("stream_bytes ").number(stream_bytes).end();
  OutputLine().put("runs ").number(runs).end();
  OutputLine().put("check agree").end();
  OutputLine().put("checksum ").number(uint32_t(sum_b) << 16 | sum_a, 16).end();
  OutputLine().put("compiled_ticks ").number(compiled).end();
  OutputLine().put("assembly_ticks ").number(assembly).end();
  OutputLine().put("copy_movsb_ticks ").number(movsb).end();
  OutputLine().put("copy_movsd_ticks ").number(movsd).end();
  dos_terminate(0);
}

// The line benchmark as a DOS program: the viewer core's line decoder and banked
// placement, built for DOS exactly as in the stub, against the hand-written yardstick
// (bench/line_yardstick.S), drawing a 256-colour line-coded picture in an ET4000's
// 640x480x256 mode, timed with the BIOS tick count.
//
//   LINEBENCH N     N draws of the whole picture per measurement
//
// The program is wrapped like a picture executable: its code segment, then a line-coded
// payload captured on an ET4000. The core draws as the viewer does once the chipset is
// known: draw_line_picture with the chipset id of the ET4000, no bank selected before
// each draw and a work buffer of its own. Each draws the picture once onto a freshly
// cleared screen, whose checksum (read back through the banks) must agree with the
// other's; then each is timed over N draws. The figures go to handle 2:
//
//   width 640        height 480        stream_bytes 250000     runs N
//   check agree      (or: check differ COMPILED ASSEMBLY)
//   checksum HEX     of the screen's bytes, for the host to compare
//   line_compiled_ticks T      line_assembly_ticks T      line_assembly_movsb_ticks T
#include <stdint.h>

#include "adapter/chipset.h"
#include "adapter/mode_tables.h"
#include "base/viewer_state.h"
#include "bench/dos_bench.h"
#include "display/palette.h"
#include "driver/driver.h"
#include "driver/line_placement.h"
#include "payload/line_decoder.h"
#include "payload/picture_header.h"
#include "platform/bios_calls.h"
#include "platform/platform.h"

struct LineYardstick {
  uint32_t source;  // far pointer to the first line's stream
  uint16_t buffer_segment;
  uint16_t width;
  uint16_t height;
  uint16_t dwords;  // nonzero: copies by rep movsd
};

extern "C" void line_yardstick_draw(const LineYardstick* job);

// The end of the code segment, where the payload begins (linker script).
extern const uint8_t __stub_end[];

namespace {

using bench::OutputLine;

constexpr uint8_t chipset = format::chipset::et4000;
// Bytes a line buffer holds beyond the line: a run may pass its end by up to 62.
constexpr uint16_t run_overshoot = 63;

// The screen's bytes read back through the read banks: a running sum of the bytes (low
// word) and a running sum of those sums (high word), 16 bits each.
uint32_t screen_checksum(uint32_t bytes) {
  uint16_t a = 0, b = 0;
  for (uint16_t bank = 0; uint32_t(bank) << 16 < bytes; ++bank) {
    select_bank(bank);
    const uint32_t left = bytes - (uint32_t(bank) << 16);
    const uint32_t in_bank = left < 0x10000 ? left : 0x10000;
    for (uint32_t i = 0; i < in_bank; ++i) {
      a = uint16_t(a + far_read8(screen_segment, uint16_t(i)));
      b = uint16_t(b + a);
    }
  }
  return uint32_t(b) << 16 | a;
}

// The stream bytes between two source positions.
uint32_t linear(const LineSource& s) { return uint32_t(s.seg) * 16 + s.off; }

}  // namespace

void viewer_main(uint16_t psp_segment) {
  ViewerState& st = state();
  st.driver.psp_segment = psp_segment;
  const uint16_t runs = bench::runs_from_tail(psp_segment);

  // The payload behind the code segment: header, DAC table and register block, streams.
  load_picture_header(true, layout::code_image_offset + uint32_t(uintptr_t(__stub_end)));
  if (!line_coded() || !has_register_block() || !colours_256())
    bench::fail("not a 256-colour line-coded picture");
  const uint16_t width = header_word(format::header::width);
  const uint16_t height = header_word(format::header::height);
  const uint8_t mode = find_mode(table_256, width, height, chipset);
  if (mode == no_mode) bench::fail("no ET4000 mode of the picture's size");

  // What the whole picture's streams take, as the core's decoder reads them.
  uint32_t stream_bytes = 0;
  {
    LineSource source = line_source_at(st.payload.stream_ptr);
    const uint32_t first = linear(source);
    bench::keep_load_image_only();
    const uint16_t scratch = bench::allocate(uint16_t(width + run_overshoot));
    for (uint16_t y = 0; y < height; ++y)
      if (!decode_line(source, scratch, 0, width)) bench::fail("the streams end early");
    stream_bytes = linear(source) - first;
    dos_free(scratch);
  }

  // The core's work buffer as the driver sets it up (palette area, then the line), and
  // the yardstick's line buffer.
  st.driver.work_segment = bench::allocate(uint16_t(palette_area_bytes + width + run_overshoot));
  st.adapter.chipset_id = chipset;
  const LineYardstick job{bench::far_pointer(st.payload.stream_ptr),
                          bench::allocate(uint16_t(width + run_overshoot)), width, height, 1};
  LineYardstick job_movsb = job;
  job_movsb.dwords = 0;

  auto compiled_draw = [&] {
    st.adapter.current_bank = 0xFFFF;
    draw_line_picture();
  };
  auto assembly_draw = [&] {
    line_yardstick_draw(&job);
    st.adapter.current_bank = 0xFFFF;  // the yardstick left its own bank selected
  };
  const uint32_t screen_bytes = uint32_t(width) * height;

  // One draw of each onto a cleared screen; the screens must agree.
  bios_set_mode(mode);
  compiled_draw();
  const uint32_t compiled_sum = screen_checksum(screen_bytes);
  bios_set_mode(mode);
  assembly_draw();
  const uint32_t assembly_sum = screen_checksum(screen_bytes);
  bios_set_mode(mode);
  line_yardstick_draw(&job_movsb);
  st.adapter.current_bank = 0xFFFF;
  const uint32_t movsb_sum = screen_checksum(screen_bytes);

  const uint16_t compiled = bench::measure(runs, compiled_draw);
  const uint16_t assembly = bench::measure(runs, assembly_draw);
  const uint16_t assembly_movsb = bench::measure(runs, [&] { line_yardstick_draw(&job_movsb); });
  bios_set_mode(format::video_mode::colour_text);

  OutputLine().put("width ").number(width).end();
  OutputLine().put("height ").number(height).end();
  OutputLine().put("mode ").number(mode, 16).end();
  OutputLine().put("stream_bytes ").number(stream_bytes).end();
  OutputLine().put("runs ").number(runs).end();
  if (compiled_sum == assembly_sum && compiled_sum == movsb_sum)
    OutputLine().put("check agree").end();
  else
    OutputLine()
        .put("check differ ")
        .number(compiled_sum, 16)
        .put(" ")
        .number(assembly_sum, 16)
        .put(" ")
        .number(movsb_sum, 16)
        .end();
  OutputLine().put("checksum ").number(compiled_sum, 16).end();
  OutputLine().put("line_compiled_ticks ").number(compiled).end();
  OutputLine().put("line_assembly_ticks ").number(assembly).end();
  OutputLine().put("line_assembly_movsb_ticks ").number(assembly_movsb).end();
  dos_terminate(0);
}

// The line stream decoder on the emulated PC: every line of a line-coded picture made
// from the input decoded in turn into the work buffer's line buffer, which is guarded
// from the line's length plus the longest overshoot of a run (62 bytes) on, as is the
// palette area in front of it and every region the viewer may not touch.
//
// Input: the payload, which the builder wraps behind its stub.
#include "payload/line_decoder.h"

#include <cstdint>
#include <stdexcept>

#include "base/payload_format.h"
#include "base/viewer_state.h"
#include "builder/picture_file.h"
#include "display/palette.h"
#include "driver/program_end.h"
#include "emupc/dos/dos.h"
#include "emupc/errors.h"
#include "fuzz/bounded_run.h"
#include "payload/picture_header.h"
#include "viewer_host/binding.h"
#include "viewer_host/run_viewer.h"

namespace {

constexpr uint16_t line_buffer = palette_area_bytes;
constexpr uint16_t run_overshoot = 62;

// Guards the work buffer but for the line buffer's `length` + 62 bytes.
void guard_work_buffer(emupc::Machine& m, uint16_t work, uint16_t length) {
  const uint32_t at = uint32_t(work) * 16;
  const uint32_t end = at + uint32_t(m.memory().read16(at - 16 + 3)) * 16;
  const uint32_t line_end = at + line_buffer + length + run_overshoot;
  m.guards().add({at, at + line_buffer, "the work buffer's palette area", false});
  if (line_end < end) m.guards().add({line_end, end, "the work buffer behind the line", false});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < format::header_bytes) return -1;
  if (format::read_word(data, format::header::plane_byte_count) != format::line_coded_mark)
    return -1;
  fuzz::Bytes exe;
  try {
    exe = builder::wrap_payload({data, size});
  } catch (const std::length_error&) {
    return -1;
  }
  host::ViewerRunOptions options;
  options.machine = fuzz::displayless_machine();
  options.guard_beyond_image = true;
  host::ViewerRun run;
  try {
    run = host::run_with_entry(exe, options, [&](uint16_t psp) {
      emupc::Machine& m = host::bound_machine();
      fuzz::guard_viewer_memory(m);
      const fuzz::RunWatch watch(m, fuzz::run_limit_ns);
      ViewerState& st = state();
      st.driver.psp_segment = psp;
      load_picture_header(true);
      if (!has_register_block()) end_program();
      setup_work_buffer();
      const uint16_t width = header_word(format::header::width);
      const uint16_t length = colours_256() ? width : uint16_t(width >> 1);
      guard_work_buffer(m, st.driver.work_segment, length);
      LineSource source = line_source_at(st.payload.stream_ptr);
      const uint16_t height = header_word(format::header::height);
      for (uint16_t y = 0; y < height; ++y)
        if (!decode_line(source, st.driver.work_segment, line_buffer, length)) break;
      end_program();
    });
  } catch (const fuzz::RunBound& bound) {
    fuzz::finding(bound.what);
  } catch (const emupc::EmulationError& e) {
    fuzz::finding(std::string("emulation error: ") + e.what());
  }
  if (!run.guard_violation.empty()) fuzz::finding(run.guard_violation);
  return 0;
}

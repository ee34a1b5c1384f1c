// The plane dispatch and the plane stream decoder on the emulated PC, decoding a
// picture made from the input into four buffers of exactly the plane byte count each,
// as a resident capture program's buffers: every byte around them, and every region the
// viewer may not touch, is guarded.
//
// Input: the payload (picture header, optional DAC table and register block, streams),
// which the builder wraps behind its stub.
#include <cstdint>
#include <stdexcept>

#include "base/payload_format.h"
#include "base/viewer_state.h"
#include "builder/picture_file.h"
#include "driver/plane_dispatch.h"
#include "driver/program_end.h"
#include "emupc/dos/dos.h"
#include "emupc/errors.h"
#include "fuzz/bounded_run.h"
#include "payload/picture_header.h"
#include "viewer_host/binding.h"
#include "viewer_host/run_viewer.h"

namespace {

// Four buffers one segment apart behind the load image, each guarded from its
// `plane_bytes`-th byte on; also what lies between the image and the first one.
std::array<uint16_t, 4> place_buffers(emupc::Machine& m, uint16_t plane_bytes) {
  const emupc::LoadedProgram& p = *m.dos().program();
  const uint32_t image_end = uint32_t(p.image_segment) * 16 + p.declared_image_bytes;
  const uint32_t block_end = (uint32_t(p.psp) + p.block_paragraphs) * 16;
  const uint16_t first = uint16_t((image_end + 15) >> 4);
  std::array<uint16_t, 4> seg{};
  for (int k = 0; k < 4; ++k) seg[k] = uint16_t(first + 0x1000 * k);
  if (uint32_t(seg[3] + 0x1000) * 16 > block_end)
    throw std::length_error("no room for four buffers behind the image");
  uint32_t from = image_end;
  for (uint16_t s : seg) {
    const uint32_t at = uint32_t(s) * 16;
    if (at > from) m.guards().add({from, at, "outside the buffers", false});
    from = at + plane_bytes;
  }
  m.guards().add({from, block_end, "outside the buffers", false});
  return seg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < format::header_bytes) return -1;
  const uint16_t plane_bytes = format::read_word(data, format::header::plane_byte_count);
  if (plane_bytes == format::line_coded_mark) return -1;
  fuzz::Bytes exe;
  try {
    exe = builder::wrap_payload({data, size});
  } catch (const std::length_error&) {
    return -1;
  }
  host::ViewerRunOptions options;
  options.machine = fuzz::displayless_machine();
  host::ViewerRun run;
  try {
    run = host::run_with_entry(exe, options, [&](uint16_t psp) {
      emupc::Machine& m = host::bound_machine();
      fuzz::guard_viewer_memory(m);
      const std::array<uint16_t, 4> buffers = place_buffers(m, plane_bytes);
      const fuzz::RunWatch watch(m, fuzz::run_limit_ns);
      ViewerState& st = state();
      st.driver.psp_segment = psp;
      for (int k = 0; k < 4; ++k) st.resident.plane_segments[k] = buffers[k];
      load_picture_header(false);
      decode_planes();
      end_program();
    });
  } catch (const std::length_error&) {
    return -1;
  } catch (const fuzz::RunBound& bound) {
    fuzz::finding(bound.what);
  } catch (const emupc::EmulationError& e) {
    fuzz::finding(std::string("emulation error: ") + e.what());
  }
  if (!run.guard_violation.empty()) fuzz::finding(run.guard_violation);
  return 0;
}

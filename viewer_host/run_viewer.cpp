/*
 * Runs a picture executable from file bytes to collected results on a machine made for that run.
 * The program is loaded first, because the guards are worked out from where it landed and the
 * platform binding needs its code segment. The entry then runs while the binding lives, and its
 * outcome, output and trace are copied into the result, which also keeps the machine.
 */
#include "viewer_host/run_viewer.h"

#include <algorithm>

#include "base/payload_format.h"
#include "display/palette.h"
#include "driver/driver.h"
#include "payload/layout.h"
#include "viewer_host/binding.h"
#include "viewer_host/stub_start.h"

namespace host {

namespace {

// Guards the program's block past the declared load image, except where a planar
// picture keeps the operator's palette: at the start of its stream area, which may run
// past a short payload into the block that the program owns.
void guard_beyond_image(emupc::Machine& m, const emupc::LoadedProgram& program,
                        std::span<const uint8_t> exe) {
  const emupc::GuardRange beyond = emupc::beyond_image_guard(program);
  uint32_t keep_first = 0, keep_end = 0;
  const size_t payload = layout::payload_file_offset;
  // When this test fails, both keep bounds stay 0, so the overlap test below guards the whole
  // range.
  if (exe.size() >= payload + 3 &&
      format::read_word(&exe[payload], format::header::plane_byte_count) !=
          format::line_coded_mark) {
    const uint32_t streams =
        layout::payload_image_offset +
        format::stream_offset(format::has_extras(exe[payload + format::header::mode_byte]));
    keep_first = uint32_t(program.image_segment) * 16 + streams;
    keep_end = keep_first + saved_palette_bytes;
  }
  auto add = [&](uint32_t first, uint32_t end) {
    if (first < end) m.guards().add({first, end, beyond.label, beyond.yields_to_allocation});
  };
  // Ranges are half-open: a palette record ending exactly at beyond.first does not overlap.
  if (keep_end <= beyond.first || keep_first >= beyond.end) {
    add(beyond.first, beyond.end);
    return;
  }
  // With beyond 100 to 200, a record at 130 to 150 leaves 100 to 130 and 150 to 200 guarded; one
  // at 90 to 120 makes the first piece empty, which add drops, and leaves 120 to 200.
  add(beyond.first, std::max(beyond.first, keep_first));
  add(std::min(beyond.end, keep_end), beyond.end);
}

}  // namespace

ViewerRun run_with_entry(std::span<const uint8_t> exe, const ViewerRunOptions& options,
                         const emupc::EntryFunction& entry) {
  ViewerRun run;
  run.machine = std::make_unique<emupc::Machine>(options.machine);
  emupc::Machine& m = *run.machine;
  const emupc::LoadedProgram program = m.dos().load(exe, options.load);
  if (options.guard_beyond_image) guard_beyond_image(m, program, exe);
  for (const emupc::GuardRange& g : options.guards) m.guards().add(g);

  // Declared outside the block so that it outlives the binding, which ends before the results are
  // gathered.
  emupc::RunOutcome outcome;
  {
    PlatformBinding binding(m);
    outcome = emupc::run_loaded(m, entry);
  }
  run.exit_code = outcome.exit_code;
  run.guard_violation = outcome.guard_violation;
  run.wait_expired = outcome.wait_expired;
  run.stderr_bytes = m.dos().stderr_bytes();
  run.stdout_bytes = m.dos().stdout_bytes();
  run.trace = m.trace();
  return run;
}

ViewerRun run_viewer(std::span<const uint8_t> exe, const ViewerRunOptions& options) {
  return run_with_entry(exe, options, [](uint16_t psp) { stub_start(psp); });
}

}  // namespace host

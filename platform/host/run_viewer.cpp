#include "platform/host/run_viewer.h"

#include <algorithm>

#include "driver/driver.h"
#include "payload/layout.h"
#include "platform/host/binding.h"

namespace host {

namespace {

// Bytes of the operator's palette record that a planar picture keeps over the start of
// its stream area (16 attribute registers, overscan, 256 DAC colours).
constexpr uint32_t palette_record_bytes = 16 + 1 + 256 * 3;

// Guards the program's block past the declared load image, except where a planar
// picture keeps the operator's palette: at the start of its stream area, which may run
// past a short payload into the block that the program owns.
void guard_beyond_image(emupc::Machine& m, const emupc::LoadedProgram& program,
                        std::span<const uint8_t> exe) {
  const emupc::GuardRange beyond = emupc::beyond_image_guard(program);
  uint32_t keep_first = 0, keep_end = 0;
  const size_t payload = layout::payload_file_offset;
  if (exe.size() >= payload + 3 && (exe[payload + 1] != 0xFF || exe[payload + 2] != 0xFF)) {
    const uint32_t streams =
        layout::payload_image_offset + layout::header_bytes +
        ((exe[payload] & 0x80) ? layout::dac_table_bytes + layout::register_block_bytes : 0);
    keep_first = uint32_t(program.image_segment) * 16 + streams;
    keep_end = keep_first + palette_record_bytes;
  }
  auto add = [&](uint32_t first, uint32_t end) {
    if (first < end) m.guards().add({first, end, beyond.label, beyond.yields_to_allocation});
  };
  if (keep_end <= beyond.first || keep_first >= beyond.end) {
    add(beyond.first, beyond.end);
    return;
  }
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

  emupc::RunOutcome outcome;
  {
    PlatformBinding binding(m);
    outcome = emupc::run_loaded(m, entry);
  }
  run.exit_code = outcome.exit_code;
  run.guard_violation = outcome.guard_violation;
  run.stderr_bytes = m.dos().stderr_bytes();
  run.stdout_bytes = m.dos().stdout_bytes();
  run.trace = m.trace();
  return run;
}

ViewerRun run_viewer(std::span<const uint8_t> exe, const ViewerRunOptions& options) {
  return run_with_entry(exe, options, [](uint16_t psp) { viewer_main(psp); });
}

}  // namespace host

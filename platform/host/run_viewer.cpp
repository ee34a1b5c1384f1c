#include "platform/host/run_viewer.h"

#include "driver/driver.h"
#include "platform/host/binding.h"

namespace host {

ViewerRun run_with_entry(std::span<const uint8_t> exe, const ViewerRunOptions& options,
                         const emupc::EntryFunction& entry) {
  ViewerRun run;
  run.machine = std::make_unique<emupc::Machine>(options.machine);
  emupc::Machine& m = *run.machine;
  const emupc::LoadedProgram program = m.dos().load(exe, options.load);
  if (options.guard_beyond_image) m.guards().add(emupc::beyond_image_guard(program));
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

/*
 * Drives a program from its entry call to an outcome the caller can examine. Since the entry is a
 * host function, the program's end arrives as an exception that unwinds it, and each expected kind
 * fills its own part of the outcome. Other exceptions pass through to the caller.
 */
#include "emupc/runner.h"

#include "emupc/errors.h"
#include "emupc/keyboard.h"
#include "emupc/machine.h"
#include "emupc/retrace_watch.h"

namespace emupc {

RunOutcome run_loaded(Machine& machine, const EntryFunction& entry) {
  const std::optional<LoadedProgram>& program = machine.dos().program();
  if (!program) throw EmulationError("no program is loaded");
  RunOutcome outcome;
  try {
    entry(program->psp);
  } catch (const ProgramExit& exit) {
    outcome.exit_code = exit.code;
    if (const std::optional<ExitReport>& report = machine.dos().exit_report())
      outcome.how = report->how;
    return outcome;
  } catch (const GuardViolation& violation) {
    outcome.guard_violation = violation.what();
    return outcome;
  } catch (const InputWaitExpired& expired) {
    outcome.wait_expired = expired.what();
    return outcome;
  } catch (const RetraceWaitExpired& expired) {
    outcome.wait_expired = expired.what();
    return outcome;
  }
  throw EmulationError("the program returned from its entry without ending through DOS");
}

RunOutcome run_program(Machine& machine, std::span<const uint8_t> file, const LoadOptions& options,
                       const EntryFunction& entry) {
  machine.dos().load(file, options);
  return run_loaded(machine, entry);
}

// With the PSP at 1000h, a block of 200h paragraphs, the image at 1010h and 1234h declared bytes,
// the range runs from 11334h to 12000h.
GuardRange beyond_image_guard(const LoadedProgram& p) {
  GuardRange g;
  g.first = uint32_t(p.image_segment) * 16 + p.declared_image_bytes;
  g.end = (uint32_t(p.psp) + p.block_paragraphs) * 16;
  g.label = "beyond the declared load image";
  g.yields_to_allocation = true;
  return g;
}

}  // namespace emupc

// Helpers for running the viewer core on the emulated PC in tests: the DOSBox machine
// as an emulated adapter, a small picture, and what a run left in memory and the trace.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/viewer_state.h"
#include "builder/picture_file.h"
#include "emupc/machine.h"
#include "emupc/trace.h"
#include "payload/layout.h"
#include "tests/support/whole_run_cases.h"
#include "viewer_host/binding.h"
#include "viewer_host/run_viewer.h"

namespace testing_support {

inline emupc::AdapterKind adapter_for_dosbox_machine(const std::string& machine) {
  if (machine == "cga") return emupc::AdapterKind::cga;
  if (machine == "hercules") return emupc::AdapterKind::hercules;
  if (machine == "ega") return emupc::AdapterKind::ega_colour;
  return emupc::AdapterKind::vga;  // vgaonly
}

// The state record as the run left it, read from emulated memory.
inline ViewerState state_after(const host::ViewerRun& run) {
  const emupc::LoadedProgram& p = *run.machine->dos().program();
  ViewerState st;
  run.machine->memory().far_read(p.cs, layout::state_offset,
                                 {reinterpret_cast<uint8_t*>(&st), sizeof st});
  return st;
}

// The picture file around cases::small_payload.
inline std::vector<uint8_t> small_picture(uint8_t mode_byte, bool colours_256 = false,
                                          cases::Retrace retrace = cases::Retrace::kept) {
  return builder::wrap_payload(cases::small_payload(mode_byte, colours_256, retrace));
}

// The DOS memory calls: allocate, free and resize a block.
inline bool is_memory_call(const emupc::TraceEvent& e) {
  return e.kind == emupc::TraceEvent::Kind::interrupt && e.vector == 0x21 &&
         (e.in.ah == 0x48 || e.in.ah == 0x49 || e.in.ah == 0x4A);
}

// The INT n calls of a run, as (vector, AX in) pairs, in order.
inline std::vector<std::pair<int, int>> interrupt_calls(const emupc::Trace& trace) {
  std::vector<std::pair<int, int>> calls;
  for (const emupc::TraceEvent& e : trace.events())
    if (e.kind == emupc::TraceEvent::Kind::interrupt) calls.emplace_back(e.vector, e.in.ax);
  return calls;
}

}  // namespace testing_support

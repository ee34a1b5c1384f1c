// A whole run of a picture executable on the emulated PC, as DOS would start it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "emupc/config.h"
#include "emupc/dos/dos.h"
#include "emupc/guards.h"
#include "emupc/machine.h"
#include "emupc/runner.h"
#include "emupc/trace.h"

namespace host {

struct ViewerRunOptions {
  emupc::MachineConfig machine;  // adapter, operator's screen, memory, DOS failure switches
  emupc::LoadOptions load;       // command tail (with or without 0Dh), poison byte
  std::vector<emupc::GuardRange> guards;
  // Guards everything of the program's block past the load image its header declares,
  // except the operator's palette record that a planar picture keeps at the start of its
  // stream area, which may run past a short payload.
  bool guard_beyond_image = false;
};

struct ViewerRun {
  std::optional<uint8_t> exit_code;  // unset when the run ended by a guard violation
  std::string stderr_bytes;
  std::string stdout_bytes;
  emupc::Trace trace;
  std::string guard_violation;
  std::string wait_expired;  // a wait for a key or a retrace that never came ended it instead
  std::unique_ptr<emupc::Machine> machine;  // as the run left it, for inspection
};

// Loads the file on a new machine and runs it as DOS would: the stub's start-up checks
// (stub_start.h), then the viewer core's entry, viewer_main.
ViewerRun run_viewer(std::span<const uint8_t> exe, const ViewerRunOptions& options = {});

// The same with another entry: for exercising the platform layer itself.
ViewerRun run_with_entry(std::span<const uint8_t> exe, const ViewerRunOptions& options,
                         const emupc::EntryFunction& entry);

}  // namespace host

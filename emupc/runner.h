// Running a program on the emulated PC: load it, call its entry with the PSP segment,
// and take the run to its end through DOS.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "emupc/dos/dos.h"
#include "emupc/guards.h"

namespace emupc {

class Machine;

// The program's code on the host: what the stub's start-up would call.
using EntryFunction = std::function<void(uint16_t psp)>;

struct RunOutcome {
  std::optional<uint8_t> exit_code;       // set when the program ended through DOS
  Termination how = Termination::normal;  // and how: DOS ends it after a Ctrl-C, too
  std::string guard_violation;            // set when it touched guarded memory instead
  // Set when it waited instead for something that never came: a key, or a vertical
  // retrace on the status port it polled.
  std::string wait_expired;
};

// Runs the loaded program to its end. A program must end through DOS function 4Ch (or
// INT 20h); one whose entry returns is an EmulationError, since a real one would run
// on into whatever follows. A guard violation ends the run and is reported, and so
// does a read that waited past the configured limit for a key, and a poll of the status
// port that saw no retrace for its limit.
RunOutcome run_loaded(Machine& machine, const EntryFunction& entry);

// Loads the file with the given options and runs it.
RunOutcome run_program(Machine& machine, std::span<const uint8_t> file, const LoadOptions& options,
                       const EntryFunction& entry);

// Everything of the program's memory block that lies past the load image its header
// declares; memory DOS gives it later (function 48h) is free to use.
GuardRange beyond_image_guard(const LoadedProgram& program);

}  // namespace emupc

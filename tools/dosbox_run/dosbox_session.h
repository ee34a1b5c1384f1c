// Running DOS programs in DOSBox, headless, one machine start for a whole batch: every
// program runs under DOSRUN.COM, which sends its handle 2 and its return code to files
// that are read back afterwards. The same batch runs in either of two outside emulators:
// DOSBox, or DOSBox-X as WebAssembly under Node.js (tools/dosbox_x/run_batch.js), which
// takes the same working directory and leaves the same files in it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dosbox {

// The DOSBox machine types (machine= values) that show the viewer's pictures or its
// refusals: the super-VGA cards first, then the plain adapters.
std::span<const char* const> machine_types();

struct Program {
  std::string name;               // DOS base name, at most 8 characters: NAME.EXE
  std::vector<uint8_t> file;      // the executable
  std::string tail;               // command tail, without the leading blank
  std::string extension = "EXE";  // EXE or COM
};

// A file put beside the programs and not run itself (a program that another one runs,
// an input file).
struct File {
  std::string name;  // DOS name with its extension: 8.3
  std::vector<uint8_t> bytes;
};

struct Outcome {
  bool finished = false;          // DOSRUN wrote the return code
  std::optional<int> exit_code;   // the program's return code
  std::optional<int> exec_error;  // DOS error number when EXEC failed
  std::string handle2;            // what the program wrote to handle 2
};

enum class Emulator {
  dosbox,    // the dosbox program (Debian package dosbox)
  dosbox_x,  // the npm package emulators' DOSBox-X, run by node
};

// The emulators by the names that command lines take: "dosbox", "dosbox-x".
const std::map<std::string, Emulator>& emulator_names();

// The emulator's name for people: "DOSBox", "DOSBox-X".
std::string emulator_label(Emulator emulator);

struct Session {
  std::string machine;     // DOSBox machine= value
  std::string dosrun_com;  // path of DOSRUN.COM
  Emulator emulator = Emulator::dosbox;
  std::string dosbox = "dosbox";  // the DOSBox program
  std::string node = "node";      // the Node.js program, for DOSBox-X
  int time_limit_seconds = 60;
  std::string cycles = "max";  // DOSBox cycles= value: "max", or "fixed 20000" for timing
  std::string core = "auto";   // DOSBox core= value: "normal" counts cycles per instruction
};

struct BatchResult {
  std::string error;              // set when the emulator could not be run or did not finish
  double seconds = 0;             // wall time of the emulator's run
  std::string dir;                // the working directory, left in place
  std::vector<Outcome> outcomes;  // one per program, in order
};

// Writes the programs, the files, DOSRUN.COM, a batch file and a configuration into a
// fresh temporary directory, runs the session's emulator once over the batch and collects
// every outcome. The directory stays until remove_dir; when writing it fails (an
// exception), it is removed before the exception leaves.
BatchResult run_batch(const Session& session, const std::vector<Program>& programs,
                      const std::vector<File>& files = {});

// A file that the programs of a batch wrote, found without regard to case; none when
// it is not there.
std::optional<std::vector<uint8_t>> read_result_file(const BatchResult& result,
                                                     const std::string& name);

// Deletes the working directory of a batch.
void remove_dir(const BatchResult& result);

// From here on, SIGINT, SIGTERM and SIGHUP end the DOSBox run in progress instead of
// this process: the signal is passed to it, run_batch returns with its error set, and
// no later run_batch starts DOSBox. The caller cleans up and then ends itself with
// end_by_caught_signal().
void stop_runs_on_signals();

// The signal caught since stop_runs_on_signals(), 0 when none.
int caught_signal();

// Ends this process by the caught signal, with its default action, so that the caller's
// caller sees how it ended; returns when no signal was caught.
void end_by_caught_signal();

// Bytes as readable text: printable characters as they are, \r \n and others escaped.
std::string visible(const std::string& bytes);

}  // namespace dosbox

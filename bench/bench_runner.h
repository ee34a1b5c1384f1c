// What the host runners of the DOS benchmarks share: the DOS program wrapped with its
// payload like a picture executable, and the "name value" lines it writes to handle 2.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/dosbox_run/dosbox_session.h"

namespace bench {

std::vector<uint8_t> read_file(const std::string& path);

// The benchmark program's code segment with the payload behind it, wrapped like a
// picture executable (MZ header, banner, segment with the page count, payload).
std::vector<uint8_t> bench_executable(std::vector<uint8_t> segment,
                                      const std::vector<uint8_t>& payload);

// The figures of handle 2 by name; a line without a value maps to "".
std::map<std::string, std::string> figures(const std::string& text);

// The options every benchmark runner takes, and the DOSBox session they set up.
struct Options {
  int runs;
  int cycles = 20000;
  uint32_t seed = 1;
  bool picture_only = false;
  dosbox::Session session;
};

// Adds --runs (of `what`, `runs` by default), --cycles, --seed, --picture-only, --limit
// and --dosbox to `app`, for a session on `machine` with the normal core. Call
// fixed_cycles() once the command line is parsed.
void add_options(CLI::App& app, Options& o, const std::string& machine, int runs,
                 const std::string& what);
void fixed_cycles(Options& o);

// Runs the benchmark program `file` (DOS base name `name`) under the session with the
// runs as its command tail, after a line saying on what and how often (`what`: "decodes
// of the picture"). Its figures when it ended with return code 0; none, after saying why
// and what it wrote, when it did not.
std::optional<std::map<std::string, std::string>> run_in_dosbox(const Options& o,
                                                                const std::string& name,
                                                                const std::vector<uint8_t>& file,
                                                                const std::string& what);

// The launch every benchmark runner shares: parses the command line into `o` (the options
// add_options gave `app` and any of the runner's own), fixes the cycles, then runs
// `body`, whose return is the exit code. An exception ends it with "PROGRAM: what" on
// standard error and exit code 2.
int launch(CLI::App& app, Options& o, int argc, char** argv, const char* program,
           const std::function<int()>& body);

// A figure the benchmark program must report as the host found it.
struct Expected {
  std::string key;  // on handle 2, "stream_bytes"; said with blanks, "stream bytes"
  std::string value;
};

// run_in_dosbox, then the figures checked against the host's decode: "check" must be
// "agree", "checksum" the host's `checksum` (in hex) and each of `more` its value. Says
// whether `subjects` ("decoders") agree; the figures when they do.
std::optional<std::map<std::string, std::string>> run_and_compare(
    const Options& o, const std::string& name, const std::vector<uint8_t>& file,
    const std::string& what, const std::string& subjects, uint32_t checksum,
    const std::vector<Expected>& more = {});

// One row of a figures table: its label and the figure's name on handle 2.
struct Row {
  const char* label;
  const char* key;
};

// The table of ticks, milliseconds per pass (`per`: "draw", "picture") and ratio to the
// figure `yardstick`, then the ratio of `compiled` to it against the 1.25 target.
void print_ticks(std::map<std::string, std::string>& figures, const std::vector<Row>& rows,
                 int runs, const std::string& per, const char* yardstick, const char* compiled);

// Milliseconds of one BIOS tick (the timer's 65536 counts at 1193182 Hz): 54.9.
constexpr double tick_ms = 65536.0 * 1000.0 / 1193182.0;

}  // namespace bench

/*
 * Wraps a code segment and a payload into a DOS program, runs it in DOSBox, and checks and prints
 * the figures it reports. launch parses the command line and fixes the cycles setting before the
 * benchmark's body runs. What the program wrote on handle 2 becomes a map of strings, which
 * run_and_compare passes on only when it matches the host's values; print_ticks then turns its
 * tick counts into times and ratios. A run that fails or disagrees is printed and gives nullopt,
 * while exceptions end in launch.
 */
#include "bench/bench_runner.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "builder/picture_file.h"
#include "payload/layout.h"

namespace bench {

// A failed open also leaves the vector empty, so one test catches both an unreadable and an empty
// file.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  if (bytes.empty()) throw std::runtime_error("cannot read " + path);
  return bytes;
}

std::vector<uint8_t> bench_executable(std::vector<uint8_t> segment,
                                      const std::vector<uint8_t>& payload) {
  // The length must cover the same four parts that are appended below, since both the header and
  // the page count derive from it.
  const uint64_t length =
      layout::exe_header_bytes + layout::banner_bytes + segment.size() + payload.size();
  const uint16_t pages = builder::page_count_for(length);
  // The state record begins with image_pages, low byte first: 300 pages (012Ch) are stored as 2Ch,
  // 01h. The segment is a by-value copy and must reach past these two bytes; nothing here checks
  // that.
  segment[layout::state_offset] = uint8_t(pages & 0xFF);
  segment[layout::state_offset + 1] = uint8_t(pages >> 8);
  std::vector<uint8_t> file;
  const auto head = builder::exe_header(length);
  file.insert(file.end(), head.begin(), head.end());
  const auto banner = builder::banner();
  file.insert(file.end(), banner.begin(), banner.end());
  file.insert(file.end(), segment.begin(), segment.end());
  file.insert(file.end(), payload.begin(), payload.end());
  return file;
}

// Splits each line at its first blank, so "check agree" gives f["check"] = "agree" and later
// blanks stay in the value. A line without a blank gets an empty value, and a repeated key keeps
// its last one.
std::map<std::string, std::string> figures(const std::string& text) {
  std::map<std::string, std::string> f;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // getline removes only the line feed; a carriage return left on the value would make the
    // string comparisons in run_and_compare fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t blank = line.find(' ');
    f[line.substr(0, blank)] = blank == std::string::npos ? "" : line.substr(blank + 1);
  }
  return f;
}

// The defaults go in before parsing, which overwrites only what the user gives. The options are
// bound to o by reference, so o must outlive the parse.
void add_options(CLI::App& app, Options& o, const std::string& machine, int runs,
                 const std::string& what) {
  o.runs = runs;
  o.session.machine = machine;
  o.session.core = "normal";
  o.session.dosrun_com = DOSRUN_COM_PATH;
  o.session.time_limit_seconds = 600;
  app.add_option("--runs", o.runs, what + " per figure")->check(CLI::Range(1, 9999));
  app.add_option("--cycles", o.cycles, "DOSBox fixed cycles per millisecond")
      ->check(CLI::Range(1000, 200000));
  app.add_option("--seed", o.seed, "seed of the photo-like picture");
  app.add_flag("--picture-only", o.picture_only, "describe the picture, do not run DOSBox");
  app.add_option("--limit", o.session.time_limit_seconds, "seconds before DOSBox is stopped");
  app.add_option("--dosbox", o.session.dosbox, "the DOSBox program");
}

void fixed_cycles(Options& o) { o.session.cycles = "fixed " + std::to_string(o.cycles); }

std::optional<std::map<std::string, std::string>> run_in_dosbox(const Options& o,
                                                                const std::string& name,
                                                                const std::vector<uint8_t>& file,
                                                                const std::string& what) {
  const dosbox::Session& session = o.session;
  std::printf("DOSBox: machine %s, core %s, cycles %s; %d %s a figure\n", session.machine.c_str(),
              session.core.c_str(), session.cycles.c_str(), o.runs, what.c_str());
  // Shows the heading before the wait, even when stdout is buffered.
  std::fflush(stdout);
  const dosbox::BatchResult batch =
      dosbox::run_batch(session, {{name, file, std::to_string(o.runs)}});
  // outcomes[0] may be read only after the test for an empty list.
  if (!batch.error.empty() || batch.outcomes.empty() || batch.outcomes[0].exit_code != 0) {
    std::printf("the benchmark did not run: %s\n",
                batch.error.empty() ? "no return code 0" : batch.error.c_str());
    if (!batch.outcomes.empty())
      std::printf("handle 2: \"%s\"\n", dosbox::visible(batch.outcomes[0].handle2).c_str());
    std::printf("files left in %s\n", batch.dir.c_str());
    return std::nullopt;
  }
  // Only a successful run removes its directory; a failed one leaves the files to look at.
  dosbox::remove_dir(batch);
  std::printf("DOSBox ran %.1f s\n", batch.seconds);
  return figures(batch.outcomes[0].handle2);
}

int launch(CLI::App& app, Options& o, int argc, char** argv, const char* program,
           const std::function<int()>& body) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help requests arrive here too, and exit gives them code 0.
    return app.exit(e);
  }
  // Must follow the parse, or --cycles would have no effect on the session.
  fixed_cycles(o);
  try {
    return body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return 2;
  }
}

std::optional<std::map<std::string, std::string>> run_and_compare(
    const Options& o, const std::string& name, const std::vector<uint8_t>& file,
    const std::string& what, const std::string& subjects, uint32_t checksum,
    const std::vector<Expected>& more) {
  auto f = run_in_dosbox(o, name, file, what);
  if (!f) return std::nullopt;
  char host_sum[16];
  // Upper-case hex without leading zeros, compared as text: 0000AB12h must be reported as "AB12".
  std::snprintf(host_sum, sizeof host_sum, "%X", checksum);
  bool agree = (*f)["check"] == "agree" && (*f)["checksum"] == host_sum;
  std::string found = "checksum " + (*f)["checksum"] + " (host " + host_sum + ")";
  std::string same = std::string("checksum ") + host_sum;
  for (const Expected& e : more) {
    std::string said = e.key;
    std::replace(said.begin(), said.end(), '_', ' ');
    // A figure the program did not report reads as an empty string through operator[], so it
    // counts as a disagreement unless an empty value is expected.
    agree = agree && (*f)[e.key] == e.value;
    found += ", " + said + " " + (*f)[e.key] + " (host " + e.value + ")";
    same += ", " + said + " " + e.value;
  }
  if (!agree) {
    std::printf("the %s do not agree with the host's decode: check %s, %s\n", subjects.c_str(),
                (*f)["check"].c_str(), found.c_str());
    return std::nullopt;
  }
  std::printf("both %s agree with the host's decode (%s)\n", subjects.c_str(), same.c_str());
  return f;
}

// A missing or non-numeric figure makes stod throw.
void print_ticks(std::map<std::string, std::string>& f, const std::vector<Row>& rows, int runs,
                 const std::string& per, const char* yardstick, const char* compiled) {
  const double assembly = std::stod(f[yardstick]);
  const std::string per_pass = "ms per " + per;
  std::printf("\n%-34s %8s %16s %12s\n", "", "ticks", per_pass.c_str(), "x assembly");
  for (const Row& row : rows) {
    const double t = std::stod(f[row.key]);
    // The ticks cover all runs, so 300 ticks over 100 runs are 3 ticks a pass; the ratio needs no
    // such division. A yardstick of 0 ticks prints 0.000.
    std::printf("%-34s %8.0f %16.2f %12.3f\n", row.label, t, t * tick_ms / runs,
                assembly > 0 ? t / assembly : 0.0);
  }
  const double ratio = assembly > 0 ? std::stod(f[compiled]) / assembly : 0.0;
  std::printf("\ncompiled / assembly = %.3f (target at most 1.25)\n", ratio);
}

}  // namespace bench

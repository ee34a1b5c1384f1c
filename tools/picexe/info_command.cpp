// picexe info FILE...: the layout, the fields and the well-formedness checks of each
// file, as text or as JSON.
#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

#include "builder/file_report.h"
#include "builder/picture_file.h"
#include "commands.h"
#include "file_io.h"
#include "options.h"
#include "picture_input.h"
#include "report_json.h"

namespace picexe {

namespace {

// Filled in by the command line parser and read when the subcommand runs; `files` keeps the order
// given, which is the order of the reports.
struct InfoOptions {
  std::vector<std::string> files;
  bool json = false;
};

// One JSON object on a line of its own. A name or text that is no UTF-8 has its bad
// bytes replaced, so that the line stays valid JSON.
void print_json_line(const nlohmann::json& j) {
  // The indent of -1 keeps the whole object on one line. The `replace` handler matters because a
  // file name may hold any bytes, and the default handler throws on bad UTF-8.
  std::cout << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  // Sends each record out before the next file is read, and keeps the reason of a failed write for
  // the check that main makes at the end.
  flush_standard_output();
}

// Reports one file and returns its exit code: the reader's own code when it could not be read,
// otherwise exit_ok or exit_bad_file. The report goes to standard output, the reasons for a
// failure to standard error. `first` only decides whether a blank line sets a text report off from
// the one before.
int info_one(const std::string& path, const InfoOptions& o, bool first) {
  const PictureInput in = read_picture_file(path);
  if (in.exit_code != exit_ok) {
    // An unreadable file still gets its JSON line, so that a consumer finds one object for each
    // file.
    if (o.json) print_json_line({{"file", path}, {"error", in.error}, {"exit_code", in.exit_code}});
    error(in.error);
    return in.exit_code;
  }

  const builder::Report report = builder::inspect(in.bytes);
  const bool fits = report.fits_dos_memory();
  const int code = report.well_formed() && fits ? exit_ok : exit_bad_file;
  if (o.json) {
    nlohmann::json j = {{"file", path}};
    // Merges the report's fields into the object that already holds `file`; `exit_code` is set
    // afterwards, so the value computed here is the one that stands.
    j.update(report_json(report));
    j["exit_code"] = code;
    print_json_line(j);
  } else if (!settings().quiet || code != exit_ok) {
    std::cout << (first ? "" : "\n") << "file:                          " << input_name(path)
              << "\n"
              << builder::format_report(report);
    flush_standard_output();
  }
  if (code == exit_ok) return exit_ok;
  // With a code other than exit_ok, a well-formed file can only have failed the memory test. A
  // file that fails both is reported below by its conditions alone.
  if (report.well_formed()) {
    error(input_name(path) + ": " + report.memory.reason);
    return exit_bad_file;
  }

  error(input_name(path) + " is not a well-formed picture executable");
  // Conditions are numbered from 1, so index 0 prints as condition 1; those that passed are left
  // out.
  for (size_t i = 0; i < report.conditions.size(); ++i) {
    const builder::Check& c = report.conditions[i];
    if (c.verdict == builder::Verdict::fail)
      std::cerr << "  condition " << i + 1 << " failed: " << c.reason << "\n";
    else if (c.verdict == builder::Verdict::not_checked)
      std::cerr << "  condition " << i + 1 << " not checked: " << c.reason << "\n";
  }
  return code;
}

int run_info(const InfoOptions& o) {
  int worst = exit_ok;
  bool first = true;
  for (const std::string& f : o.files) {
    // The loop goes on after a bad file, and the highest code wins: files that give 0, 2 and 1
    // make the run return 2.
    worst = std::max(worst, info_one(f, o, first));
    first = false;
  }
  return worst;
}

}  // namespace

Command add_info_command(CLI::App& parent) {
  // Shared with the returned closure, because the parser writes through references to these fields
  // after this function has returned.
  auto o = std::make_shared<InfoOptions>();
  CLI::App* app = parent.add_subcommand(
      "info",
      "Print the layout, the header fields and the well-formedness checks of picture "
      "executables; exit 0 when each is well formed and fits the memory DOS leaves free, 1 "
      "when one does not");
  app->add_option("FILE", o->files, "the picture executables, - for standard input")->required();
  app->add_flag("--json", o->json,
                "one JSON object a line for each file: every field of the report, the "
                "conditions by name, well_formed, fits_dos_memory and exit_code (an "
                "unreadable file: error)");
  add_common_options(*app, false);
  app->footer(
      "Examples:\n  picexe info SAMPLE.EXE\n  picexe info --json *.EXE\n\n"
      "With -q only the reports of files that are not well formed or too large are printed.\n"
      "Exit codes: 0 every file well formed; 1 a file damaged, not a picture executable, or "
      "too large for the memory DOS leaves free; 2 usage or I/O error (for several files, the "
      "highest).");
  return {app, [o] { return run_info(*o); }};
}

}  // namespace picexe

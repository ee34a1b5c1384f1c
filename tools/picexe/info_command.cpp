// picexe info FILE: the layout, the fields and the well-formedness checks of a file.
#include <iostream>
#include <memory>

#include "builder/file_report.h"
#include "builder/picture_file.h"
#include "commands.h"
#include "file_io.h"

namespace picexe {

namespace {

int run_info(const std::string& path) {
  const ReadResult in = read_file(path, builder::max_file_length);
  if (in.status == ReadResult::too_long) {
    std::cerr << "picexe: " << quoted_name(path)
              << " is not a picture executable: it is longer than " << builder::max_file_length
              << " bytes, more than a 16-bit page count describes\n";
    return exit_bad_file;
  }
  if (in.status != ReadResult::ok) {
    std::cerr << "picexe: " << in.error << "\n";
    return exit_usage;
  }

  const builder::Report report = builder::inspect(in.bytes);
  std::cout << "file:                          " << quoted_name(path) << "\n"
            << builder::format_report(report);
  if (report.well_formed()) {
    if (report.fits_dos_memory()) return exit_ok;
    std::cerr << "picexe: " << quoted_name(path) << ": " << report.memory.reason << "\n";
    return exit_bad_file;
  }

  std::cerr << "picexe: " << quoted_name(path) << " is not a well-formed picture executable\n";
  for (size_t i = 0; i < report.conditions.size(); ++i) {
    const builder::Check& c = report.conditions[i];
    if (c.verdict == builder::Verdict::fail)
      std::cerr << "  condition " << i + 1 << " failed: " << c.reason << "\n";
    else if (c.verdict == builder::Verdict::not_checked)
      std::cerr << "  condition " << i + 1 << " not checked: " << c.reason << "\n";
  }
  return exit_bad_file;
}

}  // namespace

Command add_info_command(CLI::App& parent) {
  auto path = std::make_shared<std::string>();
  CLI::App* app = parent.add_subcommand(
      "info",
      "Print the layout, the header fields and the well-formedness checks of a "
      "picture executable; exit 0 when it is well formed and fits the memory DOS leaves "
      "free, 1 when not");
  app->add_option("file", *path, "the picture executable")->required();
  app->footer(
      "Example:\n  picexe info SAMPLE.EXE\n\n"
      "Exit codes: 0 well formed; 1 damaged, not a picture executable, or too large for the "
      "memory DOS leaves free; 2 usage or I/O error.");
  return {app, [path] { return run_info(*path); }};
}

}  // namespace picexe

// picexe: makes picture executables for DOS and inspects them.
#include <algorithm>
#include <exception>
#include <iostream>
#include <vector>

#include "commands.h"
#include "file_io.h"

namespace {

// Runs the command line; `output_error_code` becomes the exit code for a standard output
// that could not be written, which is the subcommand's own.
int run(int argc, char** argv, int& output_error_code) {
  CLI::App app{"Makes picture executables for DOS and inspects them.", "picexe"};
  // At most one subcommand; a word that names none is reported as unexpected.
  app.require_subcommand(0, 1);
  const std::vector<picexe::Command> commands = {
      picexe::add_wrap_command(app),   picexe::add_info_command(app),
      picexe::add_build_command(app),  picexe::add_extract_command(app),
      picexe::add_restub_command(app), picexe::add_check_command(app),
      picexe::add_modes_command(app),  picexe::add_play_command(app),
      picexe::add_help_command(app),
  };
  app.footer(
      "picexe help SUBCOMMAND, or picexe SUBCOMMAND --help, explains one subcommand; man picexe "
      "is the manual.\nExit codes: 0 success; 1 a damaged or unusable picture file; 2 a usage "
      "or I/O error; 3 a fault of picexe itself.");
  app.failure_message(picexe::usage_error_line);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // Help prints and ends with 0; every other parse error is a usage error.
    return app.exit(e) == 0 ? picexe::exit_ok : picexe::exit_usage;
  }
  try {
    for (const auto& c : commands)
      if (c.app->parsed()) {
        output_error_code = c.output_error_code;
        return c.run();
      }
  } catch (const std::exception& e) {
    std::cerr << "picexe: internal error: " << e.what() << "\n";
    return picexe::exit_internal;
  }
  std::cerr << "picexe: a subcommand is required:";
  for (const auto& c : commands) std::cerr << " " << c.app->get_name();
  std::cerr << " (picexe help tells more)\n";
  return picexe::exit_usage;
}

}  // namespace

int main(int argc, char** argv) {
  picexe::watch_standard_output();
  int output_error_code = picexe::exit_usage;
  const int code = run(argc, argv, output_error_code);
  // A report that did not reach its file (a full disk, a closed descriptor) is an I/O
  // error, not the success or verdict it would have said; the exit codes rise with how
  // badly a run went, so the worse of the two is given.
  std::string error;
  if (picexe::standard_output_written(error)) return code;
  std::cerr << "picexe: " << error << "\n";
  return std::max(code, output_error_code);
}

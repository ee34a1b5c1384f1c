// picexe: makes picture executables for DOS and inspects them.
#include <exception>
#include <iostream>
#include <vector>

#include "commands.h"

int main(int argc, char** argv) {
  CLI::App app{"Makes picture executables for DOS and inspects them.", "picexe"};
  // At most one subcommand; a word that names none is reported as unexpected.
  app.require_subcommand(0, 1);
  const std::vector<picexe::Command> commands = {
      picexe::add_wrap_command(app),   picexe::add_info_command(app),
      picexe::add_build_command(app),  picexe::add_extract_command(app),
      picexe::add_restub_command(app), picexe::add_check_command(app),
      picexe::add_play_command(app),   picexe::add_help_command(app),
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
      if (c.app->parsed()) return c.run();
  } catch (const std::exception& e) {
    std::cerr << "picexe: internal error: " << e.what() << "\n";
    return picexe::exit_internal;
  }
  std::cerr << "picexe: a subcommand is required:";
  for (const auto& c : commands) std::cerr << " " << c.app->get_name();
  std::cerr << " (picexe help tells more)\n";
  return picexe::exit_usage;
}

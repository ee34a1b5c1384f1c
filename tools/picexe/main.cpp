// picexe: makes picture executables for DOS and inspects them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <vector>

#include "builder/image.h"
#include "commands.h"
#include "file_io.h"
#include "options.h"

namespace {

// Runs the command line; `output_error_code` becomes the exit code for a standard output
// that could not be written, which is the subcommand's own.
int run(int argc, char** argv, int& output_error_code) {
  CLI::App app{"Makes picture executables for DOS and inspects them.", "picexe"};
  // At most one subcommand; a word that names none is reported before parsing.
  app.require_subcommand(0, 1);
  app.set_version_flag("--version", std::string("picexe ") + PICEXE_VERSION,
                       "print the version of picexe");
  std::vector<picexe::Command> commands = {
      picexe::add_wrap_command(app),       picexe::add_info_command(app),
      picexe::add_build_command(app),      picexe::add_extract_command(app),
      picexe::add_thumbnail_command(app),  picexe::add_restub_command(app),
      picexe::add_check_command(app),      picexe::add_modes_command(app),
      picexe::add_play_command(app),       picexe::add_version_command(app),
      picexe::add_completion_command(app),
  };
  // Last: it lists the others.
  commands.push_back(picexe::add_help_command(app));
  app.footer(
      "picexe help SUBCOMMAND, or picexe SUBCOMMAND --help, explains one subcommand; man picexe "
      "is the manual.\nExit codes: 0 success; 1 a damaged or unusable picture file; 2 a usage "
      "or I/O error; 3 a fault of picexe itself.");
  app.failure_message(picexe::usage_error_line);
  if (const auto unknown = picexe::unknown_subcommand(app, argc, argv)) {
    std::cerr << *unknown << "\n";
    return picexe::exit_usage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion& e) {
    // Printed here, so that a failed write is seen as every other one on standard output.
    std::cout << e.what() << "\n";
    return picexe::exit_ok;
  } catch (const CLI::ParseError& e) {
    // Help and the version print and end with 0; every other parse error is a usage error.
    return app.exit(e) == 0 ? picexe::exit_ok : picexe::exit_usage;
  }
  try {
    for (const auto& c : commands)
      if (c.app->parsed()) {
        picexe::settings().command = c.app->get_name();
        output_error_code = c.output_error_code;
        const auto start = std::chrono::steady_clock::now();
        const int code = c.run();
        char took[64];
        std::snprintf(
            took, sizeof took, "done in %.3f s, exit code %d",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), code);
        picexe::detail(took);
        return code;
      }
  } catch (const builder::ImageModuleMissing& e) {
    // An installation without the image module: every subcommand that reads or resamples
    // an image (build, extract --aspect, thumbnail) says so alike.
    picexe::error(e.what());
    return picexe::exit_usage;
  } catch (const std::exception& e) {
    picexe::error(std::string("internal error: ") + e.what());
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
  picexe::error(error);
  return std::max(code, output_error_code);
}

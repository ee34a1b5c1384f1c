// picexe version, and picexe --version: the tool's name and version on standard output.
#include <iostream>

#include "commands.h"
#include "options.h"

namespace picexe {

Command add_version_command(CLI::App& parent) {
  CLI::App* app = parent.add_subcommand("version", "Print the version of picexe");
  add_common_options(*app, false);
  app->footer("Example:\n  picexe version\n\nExit codes: 0 printed; 2 usage error.");
  return {app, [] {
            std::cout << "picexe " << PICEXE_VERSION << "\n";
            return exit_ok;
          }};
}

}  // namespace picexe

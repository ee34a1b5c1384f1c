// picexe completion bash: the bash completion script, made from the same option table
// that parses the command line, so that the two cannot differ.
#include <iostream>
#include <memory>

#include "commands.h"
#include "options.h"

namespace picexe {

Command add_completion_command(CLI::App& parent) {
  auto shell = std::make_shared<std::string>();
  CLI::App* app = parent.add_subcommand(
      "completion",
      "Print the shell completion script for picexe (installed with picexe for bash)");
  add_choice_option<std::string>(*app, "SHELL", *shell, {{"bash", "bash"}}, "the shell: bash")
      ->required();
  add_common_options(*app, false);
  app->footer(
      "Example:\n  picexe completion bash > ~/.local/share/bash-completion/completions/picexe\n\n"
      "Exit codes: 0 printed; 2 usage error.");
  CLI::App* root = &parent;
  return {app, [root, shell] {
            // bash is the one choice so far: the option holds it.
            with_play_options([root](const CLI::App& play) {
              std::cout << bash_completion(*root, {{"play", &play}});
            });
            return exit_ok;
          }};
}

}  // namespace picexe

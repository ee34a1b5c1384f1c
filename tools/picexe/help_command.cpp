// picexe help [SUBCOMMAND]: the help of the tool or of one subcommand, as --help prints
// it; and the one line that a command line error gets.
#include <iostream>
#include <memory>

#include "commands.h"
#include "file_io.h"
#include "options.h"

namespace picexe {

namespace {

CLI::App* find_subcommand(CLI::App& parent, const std::string& name) {
  for (CLI::App* s : parent.get_subcommands(std::function<bool(CLI::App*)>{}))
    if (s->get_name() == name) return s;
  return nullptr;
}

std::string subcommand_names(CLI::App& parent) {
  std::string names;
  for (CLI::App* s : parent.get_subcommands(std::function<bool(CLI::App*)>{}))
    names += (names.empty() ? "" : ", ") + s->get_name();
  return names;
}

}  // namespace

Command add_help_command(CLI::App& parent) {
  auto topic = std::make_shared<std::string>();
  CLI::App* app = parent.add_subcommand("help",
                                        "Print the help of picexe, or of one subcommand with its "
                                        "options, an example and its exit codes");
  CLI::Option* subcommand = app->add_option("SUBCOMMAND", *topic, "the subcommand to explain");
  std::vector<std::string> names;
  for (CLI::App* s : parent.get_subcommands(std::function<bool(CLI::App*)>{}))
    names.push_back(s->get_name());
  set_completion_words(subcommand, names);
  add_common_options(*app, false);
  app->footer(
      "Examples:\n  picexe help\n  picexe help build\n\n"
      "The manual page (man picexe) says the same at more length.");
  CLI::App* root = &parent;
  return {app, [root, topic] {
            // help() of an app hands over to its selected subcommand, which here is
            // help itself: the formatter is asked directly.
            if (topic->empty()) {
              std::cout << root->get_formatter()->make_help(root, root->get_name(),
                                                            CLI::AppFormatMode::Normal);
              return exit_ok;
            }
            CLI::App* s = find_subcommand(*root, *topic);
            if (!s) {
              error("there is no subcommand " + quoted_name(*topic) + "; there are " +
                    subcommand_names(*root));
              return exit_usage;
            }
            // play reads its own options, and so knows its own help.
            std::cout << (s->get_name() == "play" ? play_help() : s->help(root->get_name()));
            return exit_ok;
          }};
}

}  // namespace picexe

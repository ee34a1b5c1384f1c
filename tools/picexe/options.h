// What every subcommand shares on its command line: -q/--quiet and -v/--verbose, and for
// those that write a file -n/--no-clobber; the lead of every message it prints; options
// whose value is one of a list of words; and the words that the shell completion offers.
#pragma once

#include <CLI/CLI.hpp>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace picexe {

struct Settings {
  std::string command;      // the subcommand that runs, for the lead of its messages
  bool quiet = false;       // no status lines and no warnings: errors only
  bool verbose = false;     // what was read, each step and how long the run took
  bool no_clobber = false;  // an output that exists is left alone
};

// The one record of the run's shared options, set by the command line.
Settings& settings();

// "picexe build: ", or "picexe: " before a subcommand is known.
std::string lead();

// A status line on standard error ("wrote ..."), unless --quiet.
void status(const std::string& line);
// A warning on standard error, unless --quiet.
void warning(const std::string& line);
// An error on standard error, always.
void error(const std::string& line);
// A line on standard error with --verbose only.
void detail(const std::string& line);

// Adds -q/--quiet and -v/--verbose to a subcommand, and -n/--no-clobber when it writes.
void add_common_options(CLI::App& app, bool writes);

// The words the shell completion offers as the value of an option.
void set_completion_words(const CLI::Option* option, std::vector<std::string> words);
const std::vector<std::string>* completion_words(const CLI::Option* option);

// "best, fs or none".
std::string alternatives(const std::vector<std::string>& words);

// An option whose value is one of `choices`, in any case; any other value, or none, is a
// usage error that names them. The help shows them as its value.
template <class T>
CLI::Option* add_choice_option(CLI::App& app, const std::string& name, T& target,
                               std::vector<std::pair<std::string, T>> choices,
                               const std::string& description) {
  std::vector<std::string> words;
  for (const auto& c : choices) words.push_back(c.first);
  const std::string list = alternatives(words);
  std::string type;
  for (const auto& w : words) type += (type.empty() ? "" : "|") + w;
  CLI::Option* option = app.add_option_function<std::string>(
      name,
      [&target, choices, list, name](const std::string& value) {
        const std::string key = CLI::detail::to_lower(value);
        for (const auto& c : choices)
          if (c.first == key) {
            target = c.second;
            return;
          }
        throw CLI::ValidationError(name, value + " is not a choice; give " + list);
      },
      description);
  option->type_name(type);
  set_completion_words(option, words);
  return option;
}

// The command line error `e` in one line of this tool's words: what is wrong, where and
// which help to read. For CLI::App::failure_message.
std::string usage_error_line(const CLI::App* app, const CLI::Error& e);

// When the first word that is no option names no subcommand: the line that says so,
// with the nearest subcommand's name when one is near.
std::optional<std::string> unknown_subcommand(const CLI::App& root, int argc,
                                              const char* const* argv);

// The bash completion script for `root`'s subcommands, their options and option values;
// `extra` adds the options of subcommands that parse their own command line.
std::string bash_completion(const CLI::App& root,
                            const std::map<std::string, const CLI::App*>& extra);

}  // namespace picexe

// The subcommands of picexe. Each one adds itself to the command line parser and
// returns the function that runs it once the arguments are parsed; main picks the one
// that was given.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace picexe {

// Exit codes of every subcommand.
constexpr int exit_ok = 0;
constexpr int exit_bad_file = 1;  // the file is damaged or not well formed, or refused
constexpr int exit_usage = 2;     // bad command line, or a file that cannot be read or written
constexpr int exit_internal = 3;  // a fault of picexe itself

struct Command {
  CLI::App* app;
  std::function<int()> run;
  // The exit code when what it wrote to standard output did not all get there.
  int output_error_code = exit_usage;
};

Command add_wrap_command(CLI::App& parent);
Command add_info_command(CLI::App& parent);
Command add_build_command(CLI::App& parent);
Command add_extract_command(CLI::App& parent);
Command add_thumbnail_command(CLI::App& parent);
Command add_restub_command(CLI::App& parent);
Command add_check_command(CLI::App& parent);
Command add_modes_command(CLI::App& parent);
// Needs `parent` to outlive the command: it prints the help of its subcommands.
Command add_help_command(CLI::App& parent);

Command add_play_command(CLI::App& parent);
// play parses its own command line: its help, for picexe help play.
std::string play_help();
// Calls `use` with play's own parser, for the shell completion.
void with_play_options(const std::function<void(const CLI::App&)>& use);
Command add_version_command(CLI::App& parent);
// Needs `parent` to outlive the command: the completion covers its subcommands.
Command add_completion_command(CLI::App& parent);

// A BIOS mode number as a user writes it: "12h" (hexadecimal with an h), "0x12" or "18".
std::optional<uint8_t> parse_mode_number(const std::string& text);

}  // namespace picexe

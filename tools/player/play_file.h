// What play makes of a file before and after the run, in the command line's tool and in
// the web page alike: whether it is a picture executable this viewer runs, the name DOS
// gives it, and the exit code and message of each way a run ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/player/session.h"

namespace player {

// play's own exit codes, which the program cannot give: a DOS command tail holds at most
// 125 characters after its blank, so a key list has at most 123 entries and the codes
// 124 to 254 never come from the program.
constexpr int play_usage = 250;          // a bad command line
constexpr int play_unreadable = 251;     // the file cannot be read, or is no picture executable
constexpr int play_snapshot = 252;       // the snapshot cannot be written
constexpr int play_emulation = 253;      // the emulated PC could not run the program to its end
constexpr int play_window_closed = 254;  // the window was closed before the program ended

// DOS's command line: 127 bytes after the PSP's length byte, the 0Dh and the blank in
// front of the arguments included.
constexpr size_t max_arguments = 125;

// The file as DOS would run it, in `file`; false, with the reason in `why`, when this
// viewer does not run it.
bool playable_file(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& file, std::string& why);

// The DOS name of a file: its name without the folders, upper case.
std::string dos_name(const std::string& path);

struct PlayOutcome {
  int exit_code = 0;
  // play's line for a run that did not end by the program's own exit (without the
  // tool's prefix); empty when it did.
  std::string message;
};

// `name` is the file as messages show it.
PlayOutcome play_outcome(const PlayResult& result, const std::string& name);

}  // namespace player

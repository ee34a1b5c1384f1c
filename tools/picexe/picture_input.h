// Reading a picture executable for a subcommand, and what restub, check and extract say
// about one in a single line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builder/file_report.h"

namespace picexe {

struct PictureInput {
  int exit_code = 0;  // exit_ok when read; otherwise exit_bad_file or exit_usage
  std::vector<uint8_t> bytes;
  std::string error;   // why not, as a sentence that names the file
  std::string reason;  // why not, without the file's name
};

// Reads the whole file; a file longer than any 16-bit page count describes is refused
// unread, as not a picture executable.
PictureInput read_picture_file(const std::string& path);

// Why the file is not a picture executable at all: not a DOS program, no viewer stub of
// a known layout in front of a payload, or no whole picture header. None when it is one
// (whether well formed or not).
std::optional<std::string> not_a_picture(const builder::Report& report);

// The conditions a picture executable fails, in one line. For the stream condition it
// says where decoding stops: which plane's stream, at which stream byte and file offset.
std::string damage(const builder::Report& report);

}  // namespace picexe

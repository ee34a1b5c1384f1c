// Whole-file reading and writing for the subcommands, with messages fit for stderr.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace picexe {

struct ReadResult {
  enum Status { ok, too_long, failed } status = failed;
  std::vector<uint8_t> bytes;
  std::string error;  // why not, for any status but ok
};

// Reads the whole file, stopping as soon as it proves longer than `limit` bytes.
ReadResult read_file(const std::string& path, uint64_t limit);

// Writes the file through a temporary beside it, so that a failed write leaves no
// half-written output behind. On failure returns false and puts the reason into `error`.
// An output that exists and is not a regular file (a device, a pipe) is written into
// directly; a directory is refused, and so is the file `input` (by any of its names),
// so that a command never overwrites what it reads.
bool write_file(const std::string& path, std::span<const uint8_t> bytes, std::string& error,
                const std::string& input = {});

}  // namespace picexe

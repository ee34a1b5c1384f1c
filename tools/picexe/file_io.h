// Whole-file reading and writing for the subcommands, with messages fit for stderr, and
// how a file's name is printed in them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace picexe {

// A file name (or any text a user gave) as every message prints it. A name of printable
// characters is printed as it is. One with a control character (a line end, an escape
// that a terminal would act on), a byte that is no UTF-8 or a UTF-8 C1 control is
// printed as a shell's $'...' quoting writes it, each such byte as \n, \t, \r or \xHH,
// so that it stays on one line, moves no cursor and can be pasted back into a shell;
// so is a name that begins with $' itself, so that a quoted name is never ambiguous.
std::string quoted_name(std::string_view name);

struct ReadResult {
  enum Status { ok, too_long, failed } status = failed;
  std::vector<uint8_t> bytes;
  std::string error;  // why not, for any status but ok
};

// "-": standard input as a file to read, standard output as one to write.
inline constexpr const char* standard_stream = "-";

// Reads the whole file, stopping as soon as it proves longer than `limit` bytes. Only a
// regular file is read: a pipe, a terminal or a device may never end, or wait for a
// writer for ever; it is refused unopened, and with the reason. "-" is standard input,
// whatever it is, read to its end: the user said so.
ReadResult read_file(const std::string& path, uint64_t limit);

// The one of `inputs` that `output` names, by any of its names (a symbolic or hard link:
// the same device and inode), when there is one.
std::optional<std::string> input_named_by(const std::string& output,
                                          std::span<const std::string> inputs);

// The message of a command that will not write over its input `input` at `output`.
std::string input_as_output_error(const std::string& output, const std::string& input);

// With --no-clobber, the message that refuses to write `path` because it exists; none
// when it may be written (standard output may always be).
std::optional<std::string> clobber_refusal(const std::string& path);

// An input's name in a message: "standard input" for "-".
std::string input_name(const std::string& path);

// An output's name in a message: "standard output" for "-".
std::string output_name(const std::string& path);

// "-" is standard output, written behind what the streams hold. Any other file is written
// through a temporary made anew beside it, so that a failed write leaves
// no half-written output behind and no other file is touched. On failure returns false
// and puts the reason into `error`. An output that exists and is not a regular file (a
// device, a pipe) is written into directly; a directory is refused, and so is any of
// `inputs` (by any of its names), so that a command never overwrites what it reads. With
// --no-clobber an output that exists, whatever it is, is left alone.
bool write_file(const std::string& path, std::span<const uint8_t> bytes, std::string& error,
                std::span<const std::string> inputs = {});
inline bool write_file(const std::string& path, std::span<const uint8_t> bytes, std::string& error,
                       const std::string& input) {
  return write_file(path, bytes, error, std::span(&input, 1));
}

// Flushes standard output (the C++ and the C stream, which share one buffer) and keeps
// the reason of its first failure: the stream drops what it could not write, and the
// reason with it.
void flush_standard_output();

// Makes every flush of standard output that a message on standard error brings about
// go through flush_standard_output. Called once, before anything is written.
void watch_standard_output();

// Flushes standard output and tells whether everything written to it reached it; when
// not, `error` says why.
bool standard_output_written(std::string& error);

}  // namespace picexe

/*
 * Loads a picture executable and puts into one line what is wrong with it. Reading settles only
 * whether the bytes could be had, and with which exit code; the other two functions work on a
 * builder::Report. One of them answers whether the file is of this kind at all, the other joins
 * the conditions it fails, with the place where decoding stops in front of the general reason.
 */
#include "picture_input.h"

#include <cstdio>

#include "builder/picture_file.h"
#include "commands.h"
#include "file_io.h"

namespace picexe {

namespace {

// Only the low 8 bits are shown, so a caller can pass a 16-bit value for its low byte.
std::string hex_byte(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFFu);
  return buf;
}

// Decimal first, then hexadecimal: 100 becomes "100 (64h)".
std::string offset_text(uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, " (%llXh)", static_cast<unsigned long long>(v));
  return std::to_string(v) + buf;
}

// Where decoding of the first stream that does not decode exactly stops, or none when
// every stream that was decoded did.
std::optional<std::string> decoding_stop(const builder::Report& r) {
  if (!r.picture) return std::nullopt;
  const uint16_t count = r.picture->header.plane_byte_count;
  for (const builder::StreamExtent& s : r.picture->streams) {
    // A stream without a decode_end was not decoded, so nothing can be said about it.
    if (!s.decode_end || *s.decode_end == builder::StreamEnd::exact) continue;
    const std::string name = "the stream of plane " + std::to_string(s.plane);
    // bytes_read includes both bytes of the run: with 10 bytes read, the run starts at stream byte
    // 8.
    if (*s.decode_end == builder::StreamEnd::run_past_end) {
      // The item that overruns is a run: its count byte, then its value byte.
      const uint64_t at = s.bytes_read - 2;
      return "decoding stops in " + name + " at stream byte " + std::to_string(at) +
             ", file offset " + offset_text(s.file_offset + at) +
             ": the run there carries the plane past its " + std::to_string(count) + " bytes";
    }
    // The stream's bytes (its size, or what the file holds of it) ran out.
    const uint64_t length = s.bytes_read + s.trailing_bytes;
    // The offset is the one just past the stream: 30 bytes from file offset 100 give 130.
    return "decoding stops in " + name + " when its " + std::to_string(length) +
           " bytes run out, at file offset " + offset_text(s.file_offset + length) +
           ", before the plane's " + std::to_string(count) + " bytes are decoded";
  }
  return std::nullopt;
}

}  // namespace

PictureInput read_picture_file(const std::string& path) {
  PictureInput p;
  ReadResult in = read_file(path, builder::max_file_length);
  if (in.status == ReadResult::too_long) {
    // Too long is a verdict on the file itself, so it gets a different exit code from a file that
    // could not be read.
    p.exit_code = exit_bad_file;
    p.reason = "it is longer than " + std::to_string(builder::max_file_length) +
               " bytes, more than a 16-bit page count describes";
    p.error = quoted_name(path) + " is not a picture executable: " + p.reason;
  } else if (in.status != ReadResult::ok) {
    p.exit_code = exit_usage;
    p.error = in.error;
    // read_file's message is "cannot read PATH: why".
    const std::string lead = "cannot read " + quoted_name(path) + ": ";
    // rfind from position 0 tests for a prefix. A message that begins otherwise is kept whole.
    p.reason = in.error.rfind(lead, 0) == 0 ? in.error.substr(lead.size()) : in.error;
  } else {
    p.exit_code = exit_ok;
    p.bytes = std::move(in.bytes);
  }
  return p;
}

// The order matters: each test relies on the ones before it, and the header is read only once it
// is known to be there.
std::optional<std::string> not_a_picture(const builder::Report& r) {
  if (!r.exe_header)
    return "it is " + std::to_string(r.file_length) +
           " bytes, shorter than the 48-byte header of a DOS program";
  // The signature is stored low byte first, so the low byte is printed first: 457Fh reads "7F 45",
  // as in the file.
  if (r.exe_header->signature != builder::mz::signature)
    return "it is not a DOS program: it begins with " + hex_byte(r.exe_header->signature) + " " +
           hex_byte(r.exe_header->signature >> 8u) + ", not \"MZ\"";
  if (r.layout == builder::Layout::unknown) return r.layout_reason;
  if (!r.picture) return r.condition(builder::Condition::extras).reason;
  return std::nullopt;
}

std::string damage(const builder::Report& r) {
  std::string line;
  for (size_t i = 0; i < r.conditions.size(); ++i) {
    const builder::Check& c = r.conditions[i];
    if (c.verdict != builder::Verdict::fail) continue;
    std::string reason = c.reason;
    // The general reason stays when no stopping place is known.
    if (i == size_t(builder::Condition::streams))
      if (auto stop = decoding_stop(r)) reason = *stop;
    // Conditions are numbered from 1 in the text but from 0 in the report.
    line += (line.empty() ? "" : "; ") + std::string("condition ") + std::to_string(i + 1) + ": " +
            reason;
  }
  if (line.empty()) line = "not well formed";
  return line;
}

}  // namespace picexe

/*
 * Carries whole files between disk and memory and turns stream and file system failures into
 * messages for the caller. Reading gathers chunks under the caller's limit. Writing first rules
 * out targets it must not touch, then either fills an existing special node directly or builds a
 * .part file and renames it over the target.
 */
#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace picexe {

// The status starts as failed, so the early returns need only set a message. After a read error,
// bytes may hold the part already read; only ok makes them the whole file.
ReadResult read_file(const std::string& path, uint64_t limit) {
  ReadResult r;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    r.error = "cannot read " + path + ": it is a directory";
    return r;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    r.error = "cannot read " + path + ": " + std::strerror(errno);
    return r;
  }
  char buf[65536];
  while (in) {
    in.read(buf, sizeof buf);
    const auto got = static_cast<size_t>(in.gcount());
    // Tested before the append, so bytes never grows beyond the limit. With a limit of 100000,
    // chunks of 65536 and 34464 bytes just pass; one byte more is too long.
    if (r.bytes.size() + got > limit) {
      r.status = ReadResult::too_long;
      r.error = path + " is longer than " + std::to_string(limit) + " bytes";
      r.bytes.clear();
      return r;
    }
    r.bytes.insert(r.bytes.end(), buf, buf + got);
  }
  // The last short read sets eofbit and failbit even on success, so only badbit tells of an error.
  if (in.bad()) {
    r.error = "cannot read " + path + ": read error";
    return r;
  }
  r.status = ReadResult::ok;
  return r;
}
namespace {

// An output that is not a regular file (a device such as /dev/null or /dev/full, a
// pipe) is written into as it is: a temporary renamed over it would replace the node.
bool write_in_place(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
  std::ofstream out(path, std::ios::binary);
  if (!out) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.flush();
  if (!out) {
    error = "cannot write " + path + ": " + std::strerror(errno ? errno : EIO);
    return false;
  }
  return true;
}

}  // namespace

bool write_file(const std::string& path, std::span<const uint8_t> bytes, std::string& error,
                const std::string& input) {
  std::error_code ec;
  if (!input.empty() && std::filesystem::equivalent(path, input, ec)) {
    error = "will not write " + path + ": it is the input file " + input;
    return false;
  }
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (std::filesystem::is_directory(st)) {
    error = "cannot write " + path + ": it is a directory";
    return false;
  }
  if (std::filesystem::exists(st) && !std::filesystem::is_regular_file(st))
    return write_in_place(path, bytes, error);

  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the buffer, so a full disk shows in the test below; the destructor would
    // drop that error.
    out.close();
    if (!out) {
      error = "cannot write " + path + ": write error";
      std::remove(temp.c_str());
      return false;
    }
  }
  // Until this step an existing output keeps its old content.
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    error = "cannot write " + path + ": " + ec.message();
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace picexe

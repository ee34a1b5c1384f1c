#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>

#include "options.h"

namespace picexe {

namespace {

// The length of the UTF-8 sequence of a printable character at `at`, or 0 when the
// byte there must be escaped: an ASCII control, DEL, a byte that starts no valid
// sequence (overlong forms and surrogates included), or a C1 control (U+0080 to
// U+009F), which a terminal may take as the start of a control sequence.
size_t printable_length(std::string_view s, size_t at) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned c = byte(at);
  if (c < 0x80) return c < 0x20 || c == 0x7F ? 0 : 1;
  size_t length;
  unsigned low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    if (c == 0xC2) low = 0xA0;  // C2 80 to C2 9F are the C1 controls
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > s.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (byte(at + k) < 0x80 || byte(at + k) > 0xBF) return 0;
  return length;
}

bool needs_quoting(std::string_view s) {
  if (s.starts_with("$'")) return true;
  for (size_t at = 0; at < s.size();) {
    const size_t n = printable_length(s, at);
    if (n == 0) return true;
    at += n;
  }
  return false;
}

// Closes a file descriptor when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes it now; false (with errno) when the close reports an error, which on some
  // file systems is where a failed write shows.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::string reason(int error) { return std::strerror(error ? error : EIO); }

// What a file that is not a regular file is, for the message that refuses it.
std::string kind_of(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return "it is a directory";
  if (S_ISFIFO(st.st_mode)) return "it is a pipe, not a regular file";
  if (S_ISCHR(st.st_mode)) return "it is a character device, not a regular file";
  if (S_ISBLK(st.st_mode)) return "it is a block device, not a regular file";
  if (S_ISSOCK(st.st_mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

// Writes all of `bytes`; false with errno set when a write fails.
bool write_all(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes = bytes.subspan(size_t(n));
  }
  return true;
}

// A name for the temporary beside `path` in its folder: the output's own name (cut
// short, so that the whole stays within a file name's length) with a random part and
// ".part".
std::string temporary_name(const std::string& path) {
  const std::filesystem::path p(path);
  std::string base = p.filename().string();
  if (base.empty()) base = "picexe";
  if (base.size() > 200) base.resize(200);
  static std::random_device random;
  char tag[16];
  std::snprintf(tag, sizeof tag, ".%08x", unsigned(random()));
  return (p.parent_path() / (base + tag + ".part")).string();
}

// Writes into an output that exists and is not a regular file (a device such as
// /dev/null or /dev/full, a pipe), as it is: a temporary renamed over it would replace
// the node. Opened without creating or truncating; when it has become a regular file
// meanwhile, `regular` is set and nothing is written.
bool write_in_place(const std::string& path, std::span<const uint8_t> bytes, std::string& error,
                    bool& regular) {
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    error = "cannot write " + quoted_name(path) + ": " + reason(errno);
    return false;
  }
  regular = S_ISREG(st.st_mode);
  if (regular) return false;
  if (!write_all(fd.get(), bytes) || !fd.close()) {
    error = "cannot write " + quoted_name(path) + ": " + reason(errno);
    return false;
  }
  return true;
}

// Reads `fd` to its end, stopping as soon as it proves longer than `limit` bytes; `name`
// is the file as messages print it.
ReadResult read_descriptor(int fd, const std::string& name, uint64_t limit) {
  ReadResult r;
  uint8_t buf[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      r.error = "cannot read " + name + ": " + reason(errno);
      r.bytes.clear();
      return r;
    }
    if (got == 0) break;
    if (r.bytes.size() + size_t(got) > limit) {
      r.status = ReadResult::too_long;
      r.error = name + " is longer than " + std::to_string(limit) + " bytes";
      r.bytes.clear();
      return r;
    }
    r.bytes.insert(r.bytes.end(), buf, buf + got);
  }
  r.status = ReadResult::ok;
  return r;
}

// Gives the temporary the output's name. With --no-clobber only when that name is free
// at that moment: an output made meanwhile by another program is not replaced either
// (errno EEXIST). A file system that cannot rename so gets a hard link, which is as
// exclusive.
bool put_in_place(const std::string& temp, const std::string& path) {
  if (!settings().no_clobber) return ::rename(temp.c_str(), path.c_str()) == 0;
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(temp.c_str(), path.c_str()) != 0) return false;
  ::unlink(temp.c_str());
  return true;
}

}  // namespace

std::string quoted_name(std::string_view name) {
  if (!needs_quoting(name)) return std::string(name);
  std::string q = "$'";
  for (size_t at = 0; at < name.size();) {
    const size_t n = printable_length(name, at);
    const char c = name[at];
    if (c == '\\' || c == '\'') {
      q += '\\';
      q += c;
    } else if (n) {
      q.append(name.substr(at, n));
    } else if (c == '\n') {
      q += "\\n";
    } else if (c == '\t') {
      q += "\\t";
    } else if (c == '\r') {
      q += "\\r";
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      q += hex;
    }
    at += n ? n : 1;
  }
  return q + "'";
}

ReadResult read_file(const std::string& path, uint64_t limit) {
  if (path == standard_stream) {
    ReadResult r = read_descriptor(STDIN_FILENO, "standard input", limit);
    if (r.status == ReadResult::ok)
      detail("read standard input: " + std::to_string(r.bytes.size()) + " bytes");
    return r;
  }
  ReadResult r;
  const std::string name = quoted_name(path);
  // Looked at before it is opened: opening a pipe waits for a writer, and opening some
  // devices does something. Opened without waiting, then looked at again, in case the
  // name was given to another file in between.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    r.error = "cannot read " + name + ": " + reason(errno);
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    r.error = "cannot read " + name + ": " + kind_of(st);
    return r;
  }
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    r.error = "cannot read " + name + ": " + reason(errno);
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    r.error = "cannot read " + name + ": " + kind_of(st);
    return r;
  }
  r = read_descriptor(fd.get(), name, limit);
  if (r.status == ReadResult::ok)
    detail("read " + name + ": " + std::to_string(r.bytes.size()) + " bytes");
  return r;
}

std::optional<std::string> input_named_by(const std::string& output,
                                          std::span<const std::string> inputs) {
  struct stat out {};
  if (output == standard_stream || ::stat(output.c_str(), &out) != 0) return std::nullopt;
  for (const std::string& input : inputs) {
    struct stat in {};
    if (!input.empty() && ::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev &&
        in.st_ino == out.st_ino)
      return input;
  }
  return std::nullopt;
}

std::string input_as_output_error(const std::string& output, const std::string& input) {
  return "will not write " + quoted_name(output) + ": it is the input file " + quoted_name(input);
}

std::optional<std::string> clobber_refusal(const std::string& path) {
  struct stat st {};
  if (!settings().no_clobber || path == standard_stream || ::lstat(path.c_str(), &st) != 0)
    return std::nullopt;
  return quoted_name(path) + " exists: not overwritten (--no-clobber)";
}

std::string input_name(const std::string& path) {
  return path == standard_stream ? "standard input" : quoted_name(path);
}

std::string output_name(const std::string& path) {
  return path == standard_stream ? "standard output" : quoted_name(path);
}

bool write_file(const std::string& path, std::span<const uint8_t> bytes, std::string& error,
                std::span<const std::string> inputs) {
  if (path == standard_stream) {
    // Behind whatever the C++ and C streams hold, in order.
    flush_standard_output();
    if (!write_all(STDOUT_FILENO, bytes)) {
      error = "cannot write standard output: " + reason(errno);
      return false;
    }
    return true;
  }
  if (const auto input = input_named_by(path, inputs)) {
    error = input_as_output_error(path, *input);
    return false;
  }
  if (const auto refusal = clobber_refusal(path)) {
    error = *refusal;
    return false;
  }
  const std::string name = quoted_name(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      error = "cannot write " + name + ": it is a directory";
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      bool regular = false;
      if (write_in_place(path, bytes, error, regular)) return true;
      if (!regular) return false;
    }
  }

  // The temporary is always a new file: made exclusively under a name not taken, never
  // through a symbolic link planted under that name, never a file that was there.
  std::string temp;
  int made = -1;
  for (int attempt = 0; attempt < 100 && made < 0; ++attempt) {
    temp = temporary_name(path);
    made = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (made < 0 && errno != EEXIST) break;
  }
  Descriptor fd(made);
  if (fd.get() < 0) {
    error = "cannot write " + name + ": " + reason(errno);
    return false;
  }
  if (!write_all(fd.get(), bytes) || !fd.close() || !put_in_place(temp, path)) {
    error =
        errno == EEXIST ? *clobber_refusal(path) : "cannot write " + name + ": " + reason(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

namespace {

int first_output_error = 0;  // errno of the first failed flush of standard output

// Stands in for standard output as the stream that standard error is tied to: a message
// on standard error still flushes standard output first, so that the two keep their
// order in one file, but through flush_standard_output, which keeps the reason when
// that flush is the one that fails.
class FlushFirst : public std::streambuf {
 protected:
  int sync() override {
    flush_standard_output();
    return 0;
  }
};

}  // namespace

void watch_standard_output() {
  // Never destroyed: standard error is flushed at exit, after the statics are gone.
  static std::ostream* const tie = new std::ostream(new FlushFirst);
  std::cerr.tie(tie);
}

void flush_standard_output() {
  if (!std::cout.good() || std::ferror(stdout)) return;  // failed before, reason kept
  errno = 0;
  std::cout.flush();
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout.good())
    first_output_error = errno ? errno : EIO;
}

bool standard_output_written(std::string& error) {
  flush_standard_output();
  if (std::cout.good() && !std::ferror(stdout)) return true;
  error = "cannot write standard output: " +
          (first_output_error ? reason(first_output_error) : std::string("write error"));
  return false;
}

}  // namespace picexe

// Where the tool writes: never over the file it reads, never through a temporary that is
// not its own, never a temporary renamed over a device, never into a directory; and a
// report on standard output that does not get there is an error.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "builder/image.h"
#include "builder/payload.h"
#include "builder/picture_file.h"
#include "testing/fixtures.h"
#include "tests/support/picexe_tool.h"

namespace {

using namespace picexe_test;

class PicexeOutput : public PicexeTool {};

struct SameFileCase {
  const char* name;
  // "IN" stands for the input's path, "LINK" for a symbolic link to it, "HARD" for a hard
  // link, "PICTURE" for a second picture executable named as IN's picture (GOOD.png),
  // "DIR" for the directory they are in.
  std::vector<std::string> args;
  const char* input;  // GOOD.PNG, GOOD.EXE or GOOD.BIN
  int exit_code;
  size_t stderr_lines = 1;  // a batch adds its count of pictures not extracted
};

void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

// What the directory holds: each entry's kind with its bytes (their length, first four
// and a hash) or where its link points.
std::map<std::string, std::string> directory_state(const fs::path& dir) {
  std::map<std::string, std::string> state;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name == "stdout" || name == "stderr") continue;
    const std::string bytes = slurp(e.path());
    state[name] = e.is_symlink() ? "link to " + fs::read_symlink(e.path()).string()
                                 : "file of " + std::to_string(bytes.size()) + " bytes beginning " +
                                       bytes.substr(0, 4) + ", hash " +
                                       std::to_string(std::hash<std::string>{}(bytes));
  }
  return state;
}

class PicexeSameFile : public PicexeTool, public testing::WithParamInterface<SameFileCase> {};

TEST_P(PicexeSameFile, RefusesToWriteOverItsInput) {
  const SameFileCase& c = GetParam();
  const auto parts = fixture::planar_parts(0x12, 400, true);
  const auto payload = builder::assemble_payload(parts);
  const std::string name = c.input;
  const std::vector<uint8_t> bytes = name == "GOOD.PNG"
                                         ? builder::write_png(builder::RgbImage(8, 8))
                                     : name == "GOOD.BIN" ? payload
                                                          : builder::wrap_payload(payload);
  const fs::path in = write(name, bytes);
  const fs::path link = dir_ / "LINK", hard = dir_ / "HARD";
  fs::create_symlink(in, link);
  fs::create_hard_link(in, hard);
  const fs::path picture = write("GOOD.png", builder::wrap_payload(payload));
  std::vector<std::string> args;
  for (const std::string& a : c.args)
    args.push_back(a == "IN"        ? in.string()
                   : a == "LINK"    ? link.string()
                   : a == "HARD"    ? hard.string()
                   : a == "PICTURE" ? picture.string()
                   : a == "DIR"     ? dir_.string()
                                    : a);
  const auto before = directory_state(dir_);
  const ToolRun r = run(args);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  EXPECT_EQ(lines_of(r.err).size(), c.stderr_lines) << r.err;
  EXPECT_NE(line_with(r.err, "will not write ").find("is the input file "), std::string::npos)
      << r.err;
  auto after = directory_state(dir_);
  after.erase("GOOD.png.png");  // the second picture executable's own picture
  EXPECT_EQ(after, before) << "a file was changed or left behind";
}

const SameFileCase same_file_cases[] = {
    {"BuildOverItsImage", {"build", "IN", "-o", "IN", "--dither", "none"}, "GOOD.PNG", 2},
    {"BuildOverALinkToItsImage", {"build", "IN", "-o", "LINK", "--dither", "none"}, "GOOD.PNG", 2},
    // IN itself ends in .EXE, which extract refuses for a PNG before it looks further.
    {"ExtractOverAHardLinkToItsFile", {"extract", "IN", "-o", "HARD"}, "GOOD.EXE", 2},
    {"WrapOverItsPayload", {"wrap", "IN", "-o", "IN"}, "GOOD.BIN", 2},
    // A snapshot is refused before the run, and is no PNG over the picture executable.
    {"PlaySnapshotOverItsFile",
     {"play", "IN", "--headless", "--snapshot", "IN", "--", "/T1"},
     "GOOD.EXE",
     252},
    {"PlaySnapshotOverALinkToItsFile",
     {"play", "IN", "--headless", "--snapshot", "LINK", "--", "/T1"},
     "GOOD.EXE",
     252},
    {"PlaySnapshotOverAHardLinkToItsFile",
     {"play", "HARD", "--headless", "--snapshot", "IN", "--", "/T1"},
     "GOOD.EXE",
     252},
    // A batch: GOOD.EXE's picture would be GOOD.png, the second input. The second's own
    // picture is written, and said: a status line beside the refusal and the count.
    {"ExtractBatchOverALaterInput", {"extract", "IN", "PICTURE", "-d", "DIR"}, "GOOD.EXE", 2, 3},
    {"ExtractBatchOverAnEarlierInput", {"extract", "PICTURE", "IN", "-d", "DIR"}, "GOOD.EXE", 2, 3},
};

INSTANTIATE_TEST_SUITE_P(Subcommands, PicexeSameFile, testing::ValuesIn(same_file_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

struct TemporaryCase {
  const char* name;
  std::vector<std::string> args;  // "OUT" stands for the output's path; the inputs are GOOD.*
  // What was planted under the name the output's temporary once had: a symbolic link to
  // VICTIM, a user's own file, or a link to MISSING, which must not come to be.
  enum class Planted { link, file, dangling } planted;
  const char* written;      // how the output begins; "" when it cannot be written
  uint64_t size_limit = 0;  // the most a file may be made to hold, in bytes (0: no limit)
};

void PrintTo(const TemporaryCase& c, std::ostream* os) { *os << c.name; }

class PicexeTemporary : public PicexeTool, public testing::WithParamInterface<TemporaryCase> {
 protected:
  // Runs with the size of a file written limited, as a full disk would end a write:
  // the write fails (EFBIG) instead of the process being stopped by SIGXFSZ.
  ToolRun run_limited(const std::vector<std::string>& args, uint64_t limit) {
    if (!limit) return run(args);
    rlimit before{};
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = limit;
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    ToolRun r = run(args);
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
    return r;
  }
};

// The temporary an output is written under is made anew: it never follows a link
// planted under a name it might take, never takes over a file that is there, keeps the
// mode a new file gets, and is gone afterwards, written or not.
TEST_P(PicexeTemporary, IsANewFileOfItsOwn) {
  const TemporaryCase& c = GetParam();
  const auto parts = fixture::planar_parts(0x12, 400, true);
  const auto payload = builder::assemble_payload(parts);
  write("GOOD.PNG", builder::write_png(builder::RgbImage(8, 8)));
  write("GOOD.BIN", payload);
  write("GOOD.EXE", builder::wrap_payload(payload));
  write("VICTIM", {'k', 'e', 'e', 'p'});
  const fs::path out = dir_ / "OUT", part = dir_ / "OUT.part";
  switch (c.planted) {
    case TemporaryCase::Planted::link:
      fs::create_symlink(dir_ / "VICTIM", part);
      break;
    case TemporaryCase::Planted::file:
      write("OUT.part", {'m', 'i', 'n', 'e'});
      break;
    case TemporaryCase::Planted::dangling:
      fs::create_symlink(dir_ / "MISSING", part);
      break;
  }
  std::vector<std::string> args;
  for (const std::string& a : c.args)
    args.push_back(a == "OUT" ? out.string() : a.rfind("GOOD.", 0) == 0 ? (dir_ / a).string() : a);
  const auto before = directory_state(dir_);
  const ToolRun r = run_limited(args, c.size_limit);

  auto after = directory_state(dir_);
  if (*c.written) {
    EXPECT_EQ(r.exit_code, 0) << r.err;
    ASSERT_TRUE(after.count("OUT")) << r.err;
    EXPECT_NE(after["OUT"].find(std::string(" bytes beginning ") + c.written), std::string::npos)
        << "OUT is no new file of the output: " << after["OUT"];
    struct stat st {};
    ASSERT_EQ(::lstat(out.c_str(), &st), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "not the mode of a new file";
    after.erase("OUT");
  } else {
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(line_with(r.err, "cannot write " + out.string() + ": "), "") << r.err;
  }
  EXPECT_EQ(after, before) << "a file was changed, or a temporary left behind";
}

const TemporaryCase temporary_cases[] = {
    {"BuildPastALink",
     {"build", "GOOD.PNG", "-o", "OUT", "--dither", "none"},
     TemporaryCase::Planted::link,
     "MZ"},
    {"ExtractPastALink",
     {"extract", "GOOD.EXE", "-o", "OUT"},
     TemporaryCase::Planted::link,
     "\x89PNG"},
    {"PlaySnapshotPastALink",
     {"play", "GOOD.EXE", "--headless", "--snapshot", "OUT", "--", "/T1"},
     TemporaryCase::Planted::link,
     "\x89PNG"},
    {"WrapBesideAUsersFile", {"wrap", "GOOD.BIN", "-o", "OUT"}, TemporaryCase::Planted::file, "MZ"},
    {"RestubPastALinkToNothing",
     {"restub", "GOOD.EXE", "-o", "OUT"},
     TemporaryCase::Planted::dangling,
     "MZ"},
    // A write that fails part way: nothing is left, and the planted link leads nowhere.
    {"BuildThatCannotWriteItAll",
     {"build", "GOOD.PNG", "-o", "OUT", "--dither", "none"},
     TemporaryCase::Planted::link,
     "",
     4096},
    {"ExtractThatCannotWriteItAll",
     {"extract", "GOOD.EXE", "-o", "OUT"},
     TemporaryCase::Planted::file,
     "",
     1024},
};

INSTANTIATE_TEST_SUITE_P(Subcommands, PicexeTemporary, testing::ValuesIn(temporary_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

struct StdoutCase {
  const char* name;
  std::vector<std::string> args;  // "GOOD.*", "CUT.EXE": the inputs; "OUT": an output
  const char* redirect;           // where standard output goes
  int exit_code;
  const char* reason;
};

void PrintTo(const StdoutCase& c, std::ostream* os) { *os << c.name; }

class PicexeStdout : public PicexeTool, public testing::WithParamInterface<StdoutCase> {};

// What a subcommand prints on standard output is its result: when it cannot be written,
// the run is an I/O error, said on standard error, whatever else went well.
TEST_P(PicexeStdout, AWriteErrorIsAnIOError) {
  const StdoutCase& c = GetParam();
  const auto payload = builder::assemble_payload(fixture::planar_parts(0x12, 400, true));
  const auto exe = builder::wrap_payload(payload);
  write("GOOD.PNG", builder::write_png(builder::RgbImage(8, 8)));
  write("GOOD.BIN", payload);
  write("GOOD.EXE", exe);
  write("CUT.EXE", std::vector<uint8_t>(exe.begin(), exe.end() - 9));
  std::vector<std::string> args;
  for (const std::string& a : c.args)
    args.push_back(a == "OUT" || a.rfind("GOOD.", 0) == 0 || a == "CUT.EXE" ? (dir_ / a).string()
                                                                            : a);
  const ToolRun r = run(args, Setup{"", c.redirect, 0});
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  const std::string said = line_with(r.err, "cannot write standard output: ");
  EXPECT_EQ(said.rfind("picexe", 0), 0u) << r.err;
  EXPECT_NE(said.find(std::string(": cannot write standard output: ") + c.reason),
            std::string::npos)
      << r.err;
}

const StdoutCase stdout_cases[] = {
    {"InfoToAFullDevice", {"info", "GOOD.EXE"}, ">/dev/full", 2, "No space left on device"},
    {"InfoOfADamagedFile", {"info", "CUT.EXE"}, ">/dev/full", 2, "No space left on device"},
    {"CheckToAFullDevice",
     {"check", "GOOD.EXE", "GOOD.EXE"},
     ">/dev/full",
     2,
     "No space left on device"},
    {"CheckToAClosedOutput", {"check", "GOOD.EXE"}, ">&-", 2, "Bad file descriptor"},
    // "-o -": the file itself is the data on standard output.
    {"ExtractToAFullDevice",
     {"extract", "GOOD.EXE", "-o", "-"},
     ">/dev/full",
     2,
     "No space left on device"},
    {"BuildToAFullDevice",
     {"build", "GOOD.PNG", "-o", "-", "--dither", "none"},
     ">/dev/full",
     2,
     "No space left on device"},
    {"WrapToAFullDevice",
     {"wrap", "GOOD.BIN", "-o", "-"},
     ">/dev/full",
     2,
     "No space left on device"},
    {"RestubToAFullDevice",
     {"restub", "GOOD.EXE", "-o", "-"},
     ">/dev/full",
     2,
     "No space left on device"},
    {"ExtractToAClosedOutput", {"extract", "GOOD.EXE", "-o", "-"}, ">&-", 2, "Bad file descriptor"},
    {"HelpToAFullDevice", {"help", "build"}, ">/dev/full", 2, "No space left on device"},
    {"DashDashHelpToAFullDevice", {"--help"}, ">/dev/full", 2, "No space left on device"},
    {"VersionToAFullDevice", {"--version"}, ">/dev/full", 2, "No space left on device"},
    {"InfoJsonToAFullDevice",
     {"info", "--json", "GOOD.EXE"},
     ">/dev/full",
     2,
     "No space left on device"},
};

INSTANTIATE_TEST_SUITE_P(Subcommands, PicexeStdout, testing::ValuesIn(stdout_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

// A device is written into, not replaced: /dev/full takes no byte, the write fails, and
// the node stays the character device it was.
TEST_F(PicexeOutput, WritesIntoADeviceWithoutReplacingIt) {
  struct stat before {};
  if (::stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode))
    GTEST_SKIP() << "no /dev/full here";
  const fs::path png = write("GOOD.PNG", builder::write_png(builder::RgbImage(8, 8)));
  const ToolRun full = run({"build", png.string(), "-o", "/dev/full", "--dither", "none"});
  EXPECT_NE(full.exit_code, 0);
  EXPECT_NE(full.err.find("/dev/full"), std::string::npos) << full.err;
  struct stat after {};
  ASSERT_EQ(::stat("/dev/full", &after), 0);
  EXPECT_TRUE(S_ISCHR(after.st_mode)) << "/dev/full is no longer a device";
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_FALSE(fs::exists("/dev/full.part"));

  // /dev/null takes every byte: the build succeeds.
  const ToolRun null = run({"build", png.string(), "-o", "/dev/null", "--dither", "none"});
  EXPECT_EQ(null.exit_code, 0) << null.err;
  struct stat dev_null {};
  ASSERT_EQ(::stat("/dev/null", &dev_null), 0);
  EXPECT_TRUE(S_ISCHR(dev_null.st_mode));
}

}  // namespace

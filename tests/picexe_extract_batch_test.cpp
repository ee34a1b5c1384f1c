// picexe extract FILE... -d OUTDIR: a PNG image for each picture executable, past the
// damaged ones, which are listed at the end; a progress bar only on a terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "builder/image.h"
#include "builder/payload.h"
#include "builder/picture_file.h"
#include "payload/layout.h"
#include "testing/fixtures.h"
#include "tests/support/line_coded.h"
#include "tests/support/picexe_tool.h"

namespace {

using namespace picexe_test;

std::vector<uint8_t> picture(uint8_t mode, uint16_t plane_bytes, bool extras) {
  return builder::assemble_payload(fixture::planar_parts(mode, plane_bytes, extras));
}

class PicexeExtractBatch : public PicexeTool {
 protected:
  // What extract -o writes for `file`: the picture the batch must write for it.
  std::vector<uint8_t> single_extract(const fs::path& file) {
    const std::string out = (dir_ / "single.png").string();
    const ToolRun r = run({"extract", file.string(), "-o", out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto png = read_back(out);
    fs::remove(out);
    return png;
  }

  std::vector<std::string> files_in(const fs::path& d) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Good files, damaged ones and files that are no picture executables, mixed: a PNG for
// each good one, the same as extract -o writes, named after it; the others passed over
// and listed at the end of standard error, in the order given.
TEST_F(PicexeExtractBatch, WritesEveryPictureItCanAndListsTheRest) {
  const fs::path a = write("FIRST.EXE", builder::wrap_payload(picture(0x12, 400, true)));
  // Damaged: stream 0's size slot one byte short, so that it stops before its plane is
  // full. Cut short: written as far as it decodes, with a warning and exit code 1.
  auto short_slot = builder::wrap_payload(picture(0x12, 400, true));
  short_slot[layout::payload_file_offset + format::header::stream_size_slot(0)] -= 1;
  const fs::path damaged = write("SLOT.EXE", short_slot);
  auto cut_bytes = builder::wrap_payload(picture(0x12, 400, true));
  cut_bytes.resize(cut_bytes.size() - 3);
  const fs::path cut = write("CUT.EXE", cut_bytes);
  fs::create_directory(dir_ / "sub");
  const fs::path b = write("sub/second.exe", builder::wrap_payload(picture(0x0D, 8000, false)));
  const fs::path png = write("NOT.PNG", builder::write_png(builder::RgbImage(3, 3)));
  const fs::path ref = write("REF.Exe", fixture::reference_layout_file(picture(0x10, 700, true)));
  const fs::path plain = write("PLAIN", builder::wrap_payload(picture(0x12, 64, true)));
  const fs::path out = dir_ / "out" / "pictures";  // made, parents too

  const ToolRun r = run({"extract", a.string(), damaged.string(), b.string(), png.string(),
                         cut.string(), ref.string(), plain.string(), "-d", out.string()});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(files_in(out), (std::vector<std::string>{"CUT.png", "FIRST.png", "PLAIN.png", "REF.png",
                                                     "second.png"}));
  const std::string cut_single = (dir_ / "cut.png").string();
  EXPECT_EQ(run({"extract", cut.string(), "-o", cut_single}).exit_code, 1);
  EXPECT_EQ(read_back(out / "CUT.png"), read_back(cut_single));
  EXPECT_EQ(read_back(out / "FIRST.png"), single_extract(a));
  EXPECT_EQ(read_back(out / "second.png"), single_extract(b));
  EXPECT_EQ(read_back(out / "REF.png"), single_extract(ref));
  EXPECT_EQ(read_back(out / "PLAIN.png"), single_extract(plain));

  // Standard output carries nothing; each picture written is said as it is written, the
  // warnings and failures at the end.
  EXPECT_EQ(r.out, "");
  std::vector<std::string> wrote, err_lines;
  for (const std::string& line : lines_of(r.err))
    (line.rfind("picexe extract: wrote ", 0) == 0 ? wrote : err_lines).push_back(line);
  ASSERT_EQ(wrote.size(), 5u) << r.err;
  EXPECT_EQ(
      wrote[0].rfind("picexe extract: wrote " + (out / "FIRST.png").string() + ": 640x480", 0), 0u)
      << wrote[0];
  ASSERT_EQ(err_lines.size(), 4u) << r.err;
  EXPECT_EQ(err_lines[0].rfind("picexe extract: warning: " + cut.string() +
                                   ": incomplete picture: the file ends at file offset",
                               0),
            0u)
      << err_lines[0];
  EXPECT_EQ(
      err_lines[1].rfind("picexe extract: cannot extract " + damaged.string() + ": damaged", 0), 0u)
      << err_lines[1];
  EXPECT_EQ(err_lines[2].rfind("picexe extract: cannot extract " + png.string() + ": ", 0), 0u)
      << err_lines[2];
  EXPECT_EQ(err_lines[3], "picexe extract: 2 of 7 pictures not extracted");
  EXPECT_EQ(r.err.find('\r'), std::string::npos) << "a progress bar when stderr is a file";
}

// Exit codes over many files: the worst of them; and a name that two files would give
// is written for the first only.
TEST_F(PicexeExtractBatch, ExitCodesAndNamesTaken) {
  const fs::path a = write("PIC.EXE", builder::wrap_payload(picture(0x12, 400, true)));
  fs::create_directory(dir_ / "other");
  const fs::path b = write("other/pic.EXE", builder::wrap_payload(picture(0x0D, 8000, false)));
  fs::create_directory(dir_ / "third");
  const fs::path c = write("third/PIC.exe", builder::wrap_payload(picture(0x0D, 8000, false)));
  const fs::path out = dir_ / "out";

  ToolRun r = run({"extract", a.string(), b.string(), c.string(), "-d", out.string()});
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(files_in(out), (std::vector<std::string>{"PIC.png", "pic.png"}));
  EXPECT_EQ(read_back(out / "PIC.png"), single_extract(a));
  EXPECT_NE(r.err.find(c.string() + ": not extracted: its name PIC.png is taken by " + a.string()),
            std::string::npos)
      << r.err;

  fs::remove_all(out);
  r = run({"extract", a.string(), (dir_ / "MISSING.EXE").string(), "-d", out.string()});
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_NE(r.err.find("cannot read"), std::string::npos) << r.err;
  EXPECT_EQ(files_in(out), std::vector<std::string>{"PIC.png"});

  // One file given with -d: its failure is the one line.
  r = run({"extract", (dir_ / "MISSING.EXE").string(), "-d", out.string()});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
}

// A batch works on several files at once: what it writes and says is what the files
// extracted one by one write and say, whatever the number of threads. Large pictures
// come first and small ones behind them, so that later files are done first; damaged,
// cut and missing files among them give their lines in the order of the files.
TEST_F(PicexeExtractBatch, SaysAndWritesWhatSingleRunsDo) {
  std::vector<std::string> files;
  const auto add = [&](const std::string& name, const std::vector<uint8_t>& bytes) {
    files.push_back(write(name, bytes).string());
  };
  add("BIG1.EXE", builder::wrap_payload(builder::assemble_payload(
                      line_test::built_capture({1024, 768, 256}, format::chipset::et4000))));
  add("BIG2.EXE", builder::wrap_payload(builder::assemble_payload(
                      line_test::built_capture({800, 600, 16}, format::chipset::et4000))));
  auto cut = builder::wrap_payload(builder::assemble_payload(
      line_test::built_capture({640, 480, 256}, format::chipset::et4000)));
  cut.resize(cut.size() * 3 / 5);
  add("CUT.EXE", cut);
  auto short_slot = builder::wrap_payload(picture(0x12, 400, true));
  short_slot[layout::payload_file_offset + format::header::stream_size_slot(0)] -= 1;
  add("SLOT.EXE", short_slot);
  files.push_back((dir_ / "MISSING.EXE").string());
  for (int k = 0; k < 8; ++k)
    add("SMALL" + std::to_string(k) + ".EXE",
        builder::wrap_payload(picture(k % 2 ? 0x0D : 0x12, uint16_t(64 + 8 * k), k % 2 == 0)));
  add("NOT.PNG", builder::write_png(builder::RgbImage(3, 3)));
  const fs::path out = dir_ / "out";

  // One by one: the images and what each run says, the status lines and then, for a
  // batch, the warnings of all files, the failures of all files and the count.
  fs::create_directory(out);
  std::map<std::string, std::vector<uint8_t>> single_images;
  std::string single_out, wrote, warnings, failures;
  int worst = 0, failed = 0;
  for (const std::string& f : files) {
    const fs::path png = out / (fs::path(f).stem().string() + ".png");
    const ToolRun r = run({"extract", f, "-o", png.string()});
    worst = std::max(worst, r.exit_code);
    single_out += r.out;
    for (const std::string& line : lines_of(r.err))
      (line.rfind("picexe extract: warning: ", 0) == 0 ? warnings
       : line.rfind("picexe extract: wrote ", 0) == 0  ? wrote
                                                       : failures) += line + "\n";
    if (fs::exists(png)) {
      single_images[png.filename().string()] = read_back(png);
    } else {
      ++failed;
    }
  }
  ASSERT_EQ(failed, 3) << failures;
  ASSERT_NE(warnings, "") << "no file cut short";
  EXPECT_EQ(single_out, "") << "standard output carries no status line";
  const std::string single_err = wrote + warnings + failures +
                                 "picexe extract: " + std::to_string(failed) + " of " +
                                 std::to_string(files.size()) + " pictures not extracted\n";

  for (const char* jobs : {"1", "4", ""}) {
    SCOPED_TRACE(std::string("jobs: ") + (*jobs ? jobs : "the processors'"));
    fs::remove_all(out);
    std::vector<std::string> args = {"extract"};
    args.insert(args.end(), files.begin(), files.end());
    args.insert(args.end(), {"-d", out.string()});
    if (*jobs) args.insert(args.end(), {"-j", jobs});
    const ToolRun r = run(args);
    EXPECT_EQ(r.exit_code, worst);
    EXPECT_EQ(r.out, single_out);
    EXPECT_EQ(r.err, single_err);
    std::map<std::string, std::vector<uint8_t>> images;
    for (const std::string& name : files_in(out)) images[name] = read_back(out / name);
    EXPECT_TRUE(images == single_images) << "the images differ from those of single runs";
  }
}

// Command lines extract refuses before it reads a file: one line, exit 2, nothing made.
TEST_F(PicexeExtractBatch, UsageErrors) {
  const fs::path a = write("A.EXE", builder::wrap_payload(picture(0x12, 400, true)));
  const fs::path b = write("B.EXE", builder::wrap_payload(picture(0x12, 400, true)));
  const fs::path a_file = write("AFILE", {1, 2, 3});
  const std::string png = (dir_ / "A.PNG").string();
  const std::string out = (dir_ / "OUT").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* in_stderr;
  };
  const Case cases[] = {
      {"neither -o nor -d", {"extract", a.string()}, "--output"},
      {"both -o and -d", {"extract", a.string(), "-o", png, "-d", out}, "--directory"},
      {"-o with two files", {"extract", a.string(), b.string(), "-o", png}, "-o takes one file"},
      {"-d naming a file", {"extract", a.string(), "-d", a_file.string()}, "not a directory"},
      {"-d below a file",
       {"extract", a.string(), "-d", (a_file / "sub").string()},
       "cannot write into"},
      {"no files", {"extract", "-d", out}, "no FILE given"},
      {"no jobs", {"extract", a.string(), "-d", out, "-j", "0"}, "--jobs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(png));
    EXPECT_FALSE(fs::exists(out));
  }
  EXPECT_EQ(read_back(a_file), (std::vector<uint8_t>{1, 2, 3}));
}

// Runs picexe with standard error on a pseudo-terminal and standard output into a file;
// returns what the terminal received.
std::string run_on_terminal(const fs::path& tool, const std::vector<std::string>& args,
                            const fs::path& stdout_file, int& exit_code) {
  int master = -1;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    const int fd = ::open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) ::_exit(126);
    std::vector<char*> argv;
    std::string path = tool.string();
    argv.push_back(path.data());
    std::vector<std::string> copies = args;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  std::string seen;
  if (pid < 0) return seen;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
      seen.append(buf, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // EIO once the child has closed the terminal
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return seen;
}

// On a terminal a bar counts the files, and is taken off the line before each status
// line, so that the last line is the last picture's.
TEST_F(PicexeExtractBatch, ProgressBarOnATerminal) {
  std::vector<std::string> args = {"extract"};
  for (const char* name : {"ONE.EXE", "TWO.EXE", "THREE.EXE"})
    args.push_back(write(name, builder::wrap_payload(picture(0x12, 400, true))).string());
  args.push_back("-d");
  args.push_back((dir_ / "out").string());
  int exit_code = -1;
  const std::string terminal = run_on_terminal(tool_, args, dir_ / "stdout", exit_code);
  EXPECT_EQ(exit_code, 0) << terminal;
  for (const char* shown : {"] 1/3 ", "] 2/3 ", "] 3/3 ", "THREE.EXE"})
    EXPECT_NE(terminal.find(shown), std::string::npos) << shown << " not in " << terminal;
  const std::string cleared = "\r\x1b[K";
  const size_t last_clear = terminal.rfind(cleared);
  ASSERT_NE(last_clear, std::string::npos) << terminal;
  EXPECT_EQ(
      terminal.substr(last_clear + cleared.size()),
      "picexe extract: wrote " + (dir_ / "out" / "THREE.png").string() + ": 640x480, mode 12h\r\n")
      << terminal;
  EXPECT_EQ(slurp(dir_ / "stdout"), "");
  EXPECT_TRUE(fs::exists(dir_ / "out" / "THREE.png"));
}

}  // namespace

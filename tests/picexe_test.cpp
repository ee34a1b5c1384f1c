// The picexe command line tool, run as a program: its exit codes, what it prints on
// standard output and standard error, and the files it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "builder/fixtures.h"
#include "builder/picture_file.h"

namespace fs = std::filesystem;

namespace {

// The tool: $PICEXE when set, else where the build tree puts it beside the tests.
fs::path picexe_path() {
  if (const char* env = std::getenv("PICEXE")) return env;
  const fs::path self = fs::read_symlink("/proc/self/exe");
  for (const fs::path& base : {self.parent_path().parent_path(), self.parent_path()}) {
    const fs::path candidate = base / "tools" / "picexe" / "picexe";
    if (fs::exists(candidate)) return candidate;
  }
  return {};
}

std::string shell_quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first line of `text` that holds `key`, or "" when none does.
std::string line_with(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return "";
  const size_t begin = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
  return text.substr(begin, text.find('\n', at) - begin);
}

struct ToolRun {
  int exit_code;
  std::string out, err;
};

class PicexeTool : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = picexe_path();
    ASSERT_FALSE(tool_.empty()) << "picexe not found: build the picexe target or set PICEXE";
    dir_ = fs::temp_directory_path() /
           ("picexe_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
  }

  ToolRun run(const std::vector<std::string>& args) {
    std::string cmd = shell_quoted(tool_.string());
    for (const auto& a : args) {
      cmd += ' ';
      cmd += shell_quoted(a);
    }
    const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    cmd += " >" + shell_quoted(out.string()) + " 2>" + shell_quoted(err.string());
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << cmd;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  }

  fs::path tool_, dir_;
};

std::vector<uint8_t> payload() {
  return builder::assemble_payload(builder::fixture::planar_parts(0x12, 400, true));
}

std::vector<uint8_t> read_back(const fs::path& p) {
  const std::string s = slurp(p);
  return {s.begin(), s.end()};
}

TEST_F(PicexeTool, WrapWritesTheSameFileAsTheLibrary) {
  const auto in = write("PIC.BIN", payload());
  const fs::path exe = dir_ / "PIC.EXE";
  const ToolRun r = run({"wrap", in.string(), "-o", exe.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_back(exe), builder::wrap_payload(payload()));
  EXPECT_FALSE(fs::exists(exe.string() + ".part"));
}

TEST_F(PicexeTool, InfoOnAGoodFile) {
  const auto exe = write("GOOD.EXE", builder::wrap_payload(payload()));
  const ToolRun r = run({"info", exe.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* text :
       {"layout:", "this viewer stub", "page count", "V0602", "mode 12h", "plane byte count",
        "register block:", "1 executable header", "5 streams decode exactly", "2 image_pages",
        "3 banner, stub, end marker", "4 DAC table, register block"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
  for (const char* condition : {"1 executable header", "2 image_pages", "3 banner", "4 DAC"})
    EXPECT_NE(line_with(r.out, condition).find("pass:"), std::string::npos) << condition;
  const std::string fifth = line_with(r.out, "5 streams decode exactly");
  EXPECT_NE(fifth.find("pass: 4 streams decode to exactly 400 bytes"), std::string::npos) << fifth;
  EXPECT_NE(line_with(r.out, "well formed:").find("yes"), std::string::npos) << r.out;
}

TEST_F(PicexeTool, InfoOnAReferenceLayoutFile) {
  const auto exe = write("REF.EXE", builder::fixture::reference_layout_file(payload()));
  const ToolRun r = run({"info", exe.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const char* text : {"reference layout", "4605 (11FDh)"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  const std::string third = line_with(r.out, "3 banner, stub, end marker");
  EXPECT_NE(third.find("partly checked"), std::string::npos) << third;
  EXPECT_NE(third.find("reference stub"), std::string::npos) << third;
}

// Damaged and unusable inputs: exit 1 for a file that is not well formed, 2 for usage
// and I/O errors, each with its reason on standard error.
TEST_F(PicexeTool, ExitCodesAndMessages) {
  auto bad_pages = builder::wrap_payload(payload());
  bad_pages[0xB3] ^= 0x01;
  const auto damaged = write("DAMAGED.EXE", bad_pages);
  const auto tiny = write("TINY.EXE", {'M', 'Z'});
  auto short_parts = builder::fixture::planar_parts(0x12, 64, true);
  short_parts.registers.reset();
  short_parts.streams.clear();
  const auto short_payload = write("SHORT.BIN", builder::assemble_payload(short_parts));
  const auto good_payload = write("GOOD.BIN", payload());
  const std::string missing = (dir_ / "NOSUCH.EXE").string();
  const std::string out_exe = (dir_ / "OUT.EXE").string();

  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    const char* in_stderr;
    bool writes_out_exe;
  };
  const Case cases[] = {
      {"image_pages differs",
       {"info", damaged.string()},
       1,
       "condition 2 failed: image_pages",
       false},
      {"two-byte file", {"info", tiny.string()}, 1, "condition 1 failed", false},
      {"missing file", {"info", missing}, 2, "cannot read", false},
      {"directory", {"info", dir_.string()}, 2, "directory", false},
      {"no subcommand", {}, 2, "subcommand", false},
      {"unknown subcommand", {"unpack", damaged.string()}, 2, "unpack", false},
      {"info without a file", {"info"}, 2, "file", false},
      {"wrap without -o", {"wrap", good_payload.string()}, 2, "--output", false},
      {"wrap of a missing payload", {"wrap", missing, "-o", out_exe}, 2, "cannot read", false},
      {"wrap into a missing directory",
       {"wrap", good_payload.string(), "-o", (dir_ / "no" / "X.EXE").string()},
       2,
       "cannot write",
       false},
      {"wrap of a payload without its register block",
       {"wrap", short_payload.string(), "-o", out_exe},
       1,
       "condition 4",
       false},
      {"wrap --force writes it anyway",
       {"wrap", short_payload.string(), "-o", out_exe, "--force"},
       0,
       "condition 4",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(out_exe);
    const ToolRun r = run(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
    EXPECT_EQ(fs::exists(out_exe), c.writes_out_exe);
  }
}

TEST_F(PicexeTool, InfoPrintsTheFailedConditionForADamagedFile) {
  auto f = builder::wrap_payload(payload());
  f.resize(f.size() - 3);
  const ToolRun r = run({"info", write("CUT.EXE", f).string()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("RUNS PAST THE END OF THE FILE"), std::string::npos) << r.out;
  const std::string verdict = line_with(r.out, "well formed:");
  EXPECT_NE(verdict.find("no"), std::string::npos) << r.out;
  EXPECT_EQ(verdict.find("yes"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("condition 4 failed"), std::string::npos) << r.err;
}

}  // namespace

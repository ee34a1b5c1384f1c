// Running the picexe tool as a program from the tests: where the build put it, a
// scratch directory per test, and a run that captures the exit code, standard output
// and standard error.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tool_support {

namespace fs = std::filesystem;

// The tool: $PICEXE when set, else where the build tree puts it beside the tests.
inline fs::path picexe_path() {
  if (const char* env = std::getenv("PICEXE")) return env;
  const fs::path self = fs::read_symlink("/proc/self/exe");
  for (const fs::path& base : {self.parent_path().parent_path(), self.parent_path()}) {
    const fs::path candidate = base / "tools" / "picexe" / "picexe";
    if (fs::exists(candidate)) return candidate;
  }
  return {};
}

inline std::string shell_quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct ToolRun {
  int exit_code;
  std::string out, err;
};

// A scratch directory of its own for each test, and the tool run in it.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = picexe_path();
    ASSERT_FALSE(tool_.empty()) << "picexe not found: build the picexe target or set PICEXE";
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = fs::temp_directory_path() / ("picexe_play_" + std::to_string(::getpid()) + "_" + name);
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

  // `environment`: assignments put before the command ("SDL_VIDEODRIVER=dummy").
  ToolRun run(const std::vector<std::string>& args, const std::string& environment = "") {
    std::string cmd = environment.empty() ? "" : "env " + environment + " ";
    cmd += shell_quoted(tool_.string());
    for (const auto& a : args) cmd += ' ' + shell_quoted(a);
    const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    cmd += " >" + shell_quoted(out.string()) + " 2>" + shell_quoted(err.string()) + " </dev/null";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << cmd;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  }

  fs::path tool_, dir_;
};

}  // namespace tool_support

// Running the picexe tool as a program from a test: its exit code, what it prints on
// standard output and standard error, in a directory of its own per test.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testing/shell.h"
#include "tests/support/test_directory.h"

namespace picexe_test {

namespace fs = std::filesystem;

// The tool: $PICEXE when set, else where the build tree puts it beside the tests.
inline fs::path picexe_path() {
  if (const char* env = std::getenv("PICEXE")) return env;
  const fs::path self = fs::read_symlink("/proc/self/exe");
  for (const fs::path& base : {self.parent_path().parent_path(), self.parent_path(),
                               self.parent_path().parent_path().parent_path()}) {
    fs::path candidate = base / "tools" / "picexe" / "picexe";
    if (fs::exists(candidate)) return candidate;
  }
  return {};
}

using fixture::shell_quoted;

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> read_back(const fs::path& p) {
  const std::string s = slurp(p);
  return {s.begin(), s.end()};
}

// The first line of `text` that holds `key`, or "" when none does.
inline std::string line_with(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return "";
  const size_t begin = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
  return text.substr(begin, text.find('\n', at) - begin);
}

// The lines of `text`, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

struct ToolRun {
  int exit_code;
  std::string out, err;
};

class PicexeTool : public test_files::TestDirectory {
 protected:
  PicexeTool() : TestDirectory("picexe_test") {}
  void SetUp() override {
    TestDirectory::SetUp();
    tool_ = picexe_path();
    ASSERT_FALSE(tool_.empty()) << "picexe not found: build the picexe target or set PICEXE";
  }

  // How a run is set up, beyond its arguments.
  struct Setup {
    std::string environment;  // assignments put before the command ("SDL_VIDEODRIVER=dummy")
    // Where standard output goes instead of a file read back (">/dev/full", ">&-"); then
    // ToolRun::out is empty.
    std::string stdout_redirect;
    int time_limit = 0;  // seconds after which the run is ended (exit code 124); 0: none
    bool in_test_directory = false;             // run in the test's directory, for relative names
    std::string stdin_redirect = "</dev/null";  // where standard input comes from
    std::string pipe_from = "";  // a command whose output is piped to standard input instead
  };

  // `environment`: assignments put before the command ("SDL_VIDEODRIVER=dummy").
  ToolRun run(const std::vector<std::string>& args, const std::string& environment = "") {
    return run(args, Setup{environment, "", 0, false});
  }

  ToolRun run(const std::vector<std::string>& args, const Setup& setup) {
    std::string cmd = setup.in_test_directory ? "cd " + shell_quoted(dir_.string()) + " && " : "";
    if (!setup.pipe_from.empty()) cmd += setup.pipe_from + " | ";
    if (!setup.environment.empty()) cmd += "env " + setup.environment + " ";
    if (setup.time_limit) cmd += "timeout -k 5 " + std::to_string(setup.time_limit) + " ";
    cmd += shell_quoted(tool_.string());
    for (const auto& a : args) {
      cmd += ' ';
      cmd += shell_quoted(a);
    }
    const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    fs::remove(out);
    cmd += setup.stdout_redirect.empty() ? " >" + shell_quoted(out.string())
                                         : " " + setup.stdout_redirect;
    cmd += " 2>" + shell_quoted(err.string()) + " " +
           (setup.pipe_from.empty() ? setup.stdin_redirect : std::string());
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status)) << cmd;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
  }

  // Installs the build tree that holds the tool under `prefix`, as cmake --install does;
  // false when it fails (the reason is in the test's output).
  bool install_into(const fs::path& prefix) {
    const fs::path build_tree = tool_.parent_path().parent_path().parent_path();
    EXPECT_TRUE(fs::exists(build_tree / "CMakeCache.txt")) << build_tree;
    const std::string command = "cmake --install " + shell_quoted(build_tree.string()) +
                                " --prefix " + shell_quoted(prefix.string()) + " >/dev/null";
    const bool done = std::system(command.c_str()) == 0;
    EXPECT_TRUE(done) << command;
    return done;
  }

  fs::path tool_;
};

}  // namespace picexe_test

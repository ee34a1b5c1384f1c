// What picexe loads as it starts: SDL and the libraries it brings only when play opens a
// window, through the window module; every other run goes without them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "builder/fixtures.h"
#include "builder/payload.h"
#include "builder/picture_file.h"
#include "tests/support/picexe_tool.h"

namespace {

using namespace picexe_test;

// The shared objects the dynamic loader initialised in a run under LD_DEBUG=libs: it
// writes "calling init: PATH" on standard error for each.
std::set<std::string> initialised(const std::string& err) {
  std::set<std::string> libs;
  const std::string key = "calling init: ";
  for (const std::string& line : lines_of(err))
    if (const size_t at = line.find(key); at != std::string::npos)
      libs.insert(fs::path(line.substr(at + key.size())).filename().string());
  return libs;
}

bool has_library(const std::set<std::string>& libs, const std::string& prefix) {
  for (const std::string& l : libs)
    if (l.rfind(prefix, 0) == 0) return true;
  return false;
}

class PicexeStartup : public PicexeTool {
 protected:
  void SetUp() override {
    PicexeTool::SetUp();
    exe_ = write("PIC.EXE", builder::wrap_payload(builder::assemble_payload(
                                builder::fixture::planar_parts(0x12, 400, true))))
               .string();
    png_ = write("IN.PNG", builder::write_png(builder::RgbImage(16, 16))).string();
  }
  std::string exe_, png_;
};

TEST_F(PicexeStartup, OnlyAWindowLoadsSdl) {
  const std::string out = (dir_ / "OUT").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"info", {"info", exe_}},
      {"check", {"check", exe_}},
      {"extract", {"extract", exe_, "-o", out + ".png"}},
      {"build", {"build", png_, "-o", out + ".EXE"}},
      {"help", {"help"}},
      {"play, headless", {"play", exe_, "--headless", "--", "/T1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun r = run(c.args, "LD_DEBUG=libs");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::set<std::string> libs = initialised(r.err);
    EXPECT_TRUE(has_library(libs, "libpng")) << "no libraries seen in " << r.err;
    EXPECT_FALSE(has_library(libs, "libSDL2")) << r.err;
    EXPECT_FALSE(has_library(libs, "picexe-window")) << r.err;
  }

  // A window: the module and SDL, found beside the program.
  const ToolRun r =
      run({"play", exe_, "--", "/T1"}, "LD_DEBUG=libs SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::set<std::string> libs = initialised(r.err);
  EXPECT_TRUE(has_library(libs, "picexe-window.so")) << r.err;
  EXPECT_TRUE(has_library(libs, "libSDL2")) << r.err;
}

// A program without its window module plays headless, and says why in its one line.
TEST_F(PicexeStartup, WithoutTheWindowModuleTheRunGoesOnHeadless) {
  const fs::path lone = dir_ / "bin" / "picexe";
  fs::create_directories(lone.parent_path());
  fs::copy_file(tool_, lone);
  tool_ = lone;
  const ToolRun r = run({"play", exe_, "--", "/T1"}, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Looked for beside the program, then in the library directory of an installed one.
  const std::string said = "picexe play: no window (no window module (looked for " +
                           (lone.parent_path() / "picexe-window.so").string() + ", " +
                           dir_.string() + "/";
  EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
  const std::string end = "/picexe/picexe-window.so)): the run goes on headless\n";
  EXPECT_TRUE(r.err.ends_with(end)) << r.err;
  EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
}

}  // namespace

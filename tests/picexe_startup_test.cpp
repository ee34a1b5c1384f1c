// What picexe loads as it starts: SDL and the libraries it brings only when play opens a
// window, through the window module, and the image library only when build reads an
// image, through the image module; every other run goes without them.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "builder/payload.h"
#include "builder/picture_file.h"
#include "testing/fixtures.h"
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
    exe_ = write("PIC.EXE", builder::wrap_payload(
                                builder::assemble_payload(fixture::planar_parts(0x12, 400, true))))
               .string();
    png_ = write("IN.PNG", builder::write_png(builder::RgbImage(16, 16))).string();
  }
  std::string exe_, png_;
};

TEST_F(PicexeStartup, OnlyAWindowLoadsSdlAndOnlyBuildTheImageLibrary) {
  const std::string out = (dir_ / "OUT").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool reads_images;
  };
  const Case cases[] = {
      {"info", {"info", exe_}, false},
      {"check", {"check", exe_}, false},
      {"extract", {"extract", exe_, "-o", out + ".png"}, false},
      {"build", {"build", png_, "-o", out + ".EXE"}, true},
      {"help", {"help"}, false},
      {"play, headless", {"play", exe_, "--headless", "--", "/T1"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun r = run(c.args, "LD_DEBUG=libs");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::set<std::string> libs = initialised(r.err);
    EXPECT_TRUE(has_library(libs, "libpng")) << "no libraries seen in " << r.err;
    EXPECT_FALSE(has_library(libs, "libSDL2")) << r.err;
    EXPECT_FALSE(has_library(libs, "picexe-window")) << r.err;
    EXPECT_EQ(has_library(libs, "libvips"), c.reads_images) << r.err;
    EXPECT_EQ(has_library(libs, "picexe-image.so"), c.reads_images) << r.err;
  }

  // A window: the module and SDL, found beside the program.
  const ToolRun r =
      run({"play", exe_, "--", "/T1"}, "LD_DEBUG=libs SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::set<std::string> libs = initialised(r.err);
  EXPECT_TRUE(has_library(libs, "picexe-window.so")) << r.err;
  EXPECT_TRUE(has_library(libs, "libSDL2")) << r.err;
}

// A program without its modules: play goes on headless; build and thumbnail cannot read
// or resample the image and write nothing; each says why in one line, naming where the
// module was looked for: beside the program, then in the library directory of an
// installed one.
TEST_F(PicexeStartup, WithoutItsModules) {
  const fs::path lone = dir_ / "bin" / "picexe";
  fs::create_directories(lone.parent_path());
  fs::copy_file(tool_, lone);
  tool_ = lone;
  const fs::path out = dir_ / "OUT.EXE";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string begins, module, ends;
  };
  const Case cases[] = {
      {"play",
       {"play", exe_, "--", "/T1"},
       0,
       "picexe play: no window (no window module",
       "picexe-window.so",
       ")): the run goes on headless\n"},
      {"build",
       {"build", png_, "-o", out.string()},
       2,
       "picexe build: cannot read images: no image module",
       "picexe-image.so",
       ")\n"},
      {"thumbnail",
       {"thumbnail", exe_, (dir_ / "THUMB.PNG").string()},
       2,
       "picexe thumbnail: cannot read images: no image module",
       "picexe-image.so",
       ")\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun r = run(c.args, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy");
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    const std::string said = c.begins + " (looked for " + (lone.parent_path() / c.module).string() +
                             ", " + dir_.string() + "/";
    EXPECT_EQ(r.err.rfind(said, 0), 0u) << r.err;
    EXPECT_TRUE(r.err.ends_with("/picexe/" + c.module + c.ends)) << r.err;
    EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
  }
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(dir_ / "THUMB.PNG"));
}

}  // namespace

// build fitting a 256-colour line-coded picture into the conventional memory it may
// take: --max-memory, what it says, the file it writes against the unbounded one.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "builder/image.h"
#include "builder/line_coded.h"
#include "builder/viewing_model.h"
#include "tests/support/photo_like.h"
#include "tests/support/picexe_tool.h"

namespace {

using namespace picexe_test;

// A 320x200 photo-like picture in mode 13h takes about 75K; at 64K it is fitted: the
// file keeps within the limit, is well formed, and shows within 4 dB (as the viewing
// model sees it) of the picture --force writes, as build says.
TEST_F(PicexeTool, BuildFitsALowMemoryLimit) {
  const builder::RgbImage image = photo_test::photo_like(320, 200);
  const auto png = write("IN.PNG", builder::write_png(image));
  const std::string fitted = (dir_ / "FIT.EXE").string(), whole = (dir_ / "WHOLE.EXE").string();
  const std::vector<std::string> args = {"build",       png.string(),   "--mode",
                                         "320x200x256", "--max-memory", "64"};
  std::vector<std::string> fit_args = args, force_args = args;
  fit_args.insert(fit_args.end(), {"-o", fitted});
  force_args.insert(force_args.end(), {"-o", whole, "--force"});

  const ToolRun forced = run(force_args);
  ASSERT_EQ(forced.exit_code, 0) << forced.err;
  ASSERT_GT(builder::dos_memory_needed(read_back(whole).size(), 320), 64u * 1024);
  EXPECT_NE(forced.err.find("the limit of 65536 bytes (64K)"), std::string::npos) << forced.err;

  const ToolRun f = run(fit_args);
  ASSERT_EQ(f.exit_code, 0) << f.err;
  const auto file = read_back(fitted);
  EXPECT_LE(builder::dos_memory_needed(file.size(), 320), 64u * 1024);
  const std::string said = line_with(f.err, "fitted into");
  unsigned long bytes = 0, unbounded = 0;
  double db = -1;
  ASSERT_EQ(std::sscanf(said.c_str(),
                        "picexe build: fitted into %lu bytes: about %lf dB below the unbounded "
                        "picture of %lu bytes",
                        &bytes, &db, &unbounded),
            3)
      << f.err;
  EXPECT_EQ(bytes, file.size());
  EXPECT_EQ(unbounded, read_back(whole).size());
  EXPECT_EQ(run({"check", fitted}).exit_code, 0);

  const std::string fit_png = (dir_ / "FIT.PNG").string(),
                    whole_png = (dir_ / "WHOLE.PNG").string();
  ASSERT_EQ(run({"extract", fitted, "-o", fit_png}).exit_code, 0);
  ASSERT_EQ(run({"extract", whole, "-o", whole_png}).exit_code, 0);
  const double below = builder::viewed_psnr(image, builder::read_png(read_back(whole_png))) -
                       builder::viewed_psnr(image, builder::read_png(read_back(fit_png)));
  EXPECT_GT(below, 0.0);
  EXPECT_LE(below, 4.0);
  EXPECT_NEAR(db, below, 0.051) << said;
}

// Limits no coding meets, and limits that are not limits: refused, nothing written.
TEST_F(PicexeTool, BuildMemoryLimitsRefused) {
  const auto png = write("IN.PNG", builder::write_png(photo_test::photo_like(320, 200)));
  const std::string out = (dir_ / "OUT.EXE").string();
  struct Case {
    const char* limit;
    int exit_code;
    const char* in_stderr;
  };
  const Case cases[] = {
      {"8", 1, "cannot be made to fit 8K, not even with one colour a line"},
      {"12", 1, "the limit of 12288 bytes (12K)"},
      {"0", 2, "--max-memory"},
      {"641", 2, "--max-memory"},
      {"lots", 2, "--max-memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    const ToolRun r =
        run({"build", png.string(), "-o", out, "--mode", "320x200x256", "--max-memory", c.limit});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

}  // namespace

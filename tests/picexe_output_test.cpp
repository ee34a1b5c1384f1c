// Where the tool writes: never over the file it reads, never a temporary renamed over a
// device, never into a directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "builder/fixtures.h"
#include "builder/image.h"
#include "builder/payload.h"
#include "builder/picture_file.h"
#include "tests/support/picexe_tool.h"

namespace {

using namespace picexe_test;

class PicexeOutput : public PicexeTool {};

struct SameFileCase {
  const char* name;
  std::vector<std::string> args;  // "IN" stands for the input's path, "LINK" for a link to it
  const char* input;              // GOOD.PNG, GOOD.EXE or GOOD.BIN
};

void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class PicexeSameFile : public PicexeTool, public testing::WithParamInterface<SameFileCase> {};

TEST_P(PicexeSameFile, RefusesToWriteOverItsInput) {
  const SameFileCase& c = GetParam();
  const auto parts = builder::fixture::planar_parts(0x12, 400, true);
  const auto payload = builder::assemble_payload(parts);
  const std::string name = c.input;
  const std::vector<uint8_t> bytes = name == "GOOD.PNG"
                                         ? builder::write_png(builder::RgbImage(8, 8))
                                     : name == "GOOD.BIN" ? payload
                                                          : builder::wrap_payload(payload);
  const fs::path in = write(name, bytes);
  const fs::path link = dir_ / "LINK";
  fs::create_symlink(in, link);
  std::vector<std::string> args;
  for (const std::string& a : c.args)
    args.push_back(a == "IN" ? in.string() : a == "LINK" ? link.string() : a);
  const ToolRun r = run(args);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_EQ(lines_of(r.err).size(), 1u) << r.err;
  EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
  EXPECT_EQ(read_back(in), bytes) << "the input was changed";
  EXPECT_FALSE(fs::exists(in.string() + ".part"));
}

const SameFileCase same_file_cases[] = {
    {"BuildOverItsImage", {"build", "IN", "-o", "IN", "--dither", "none"}, "GOOD.PNG"},
    {"BuildOverALinkToItsImage", {"build", "IN", "-o", "LINK", "--dither", "none"}, "GOOD.PNG"},
    {"ExtractOverItsFile", {"extract", "IN", "-o", "IN"}, "GOOD.EXE"},
    {"WrapOverItsPayload", {"wrap", "IN", "-o", "IN"}, "GOOD.BIN"},
};

INSTANTIATE_TEST_SUITE_P(Subcommands, PicexeSameFile, testing::ValuesIn(same_file_cases),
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

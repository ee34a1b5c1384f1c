// The PNG images extract and play --snapshot write: by default a palette image of
// exactly the screen's colours, with --rgb 24-bit RGB, the same pixels either way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/image.h"
#include "testing/fixtures.h"
#include "tests/support/picexe_tool.h"
#include "tests/support/png_file.h"

namespace {

using namespace picexe_test;
using png_test::decode_png;
using png_test::PngFile;

// A photo is built into an executable in each listed screen mode, and the tool then writes that
// screen as PNG twice, once as a palette image and once with --rgb. One test gets the two files
// from extract, the other from headless play, and both hand the decoded pair to the fixture's
// common comparison. The fixture takes build's options and the colour limit from the current case.
// The build has to come first, since every later run reads the executable it leaves in dir_.
struct ModeCase {
  const char* name;
  std::vector<std::string> build;  // build's options for the mode
  unsigned colours;                // the most the screen shows at once
  const char* machine;             // for play
};

// googletest finds this by argument lookup when it prints a parameter; without it a failing case
// would be shown as raw bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

const ModeCase mode_cases[] = {
    {"EgaLowResolution0Dh", {"--mode", "0Dh"}, 16, "ega"},
    {"Ega10h", {"--mode", "10h"}, 16, "ega"},
    {"Planar16Colours12h", {"--mode", "12h"}, 16, "vga"},
    {"Colours256Mode13h", {"--mode", "13h"}, 256, "vga"},
    {"LineCoded640x480x256", {"--mode", "640x480x256", "--chipset", "et4000"}, 256, "et4000"},
    {"LineCoded800x600x16", {"--mode", "800x600x16", "--chipset", "et4000"}, 16, "et4000"},
};

// PicexeTool is already a googletest fixture, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PngColours : public PicexeTool, public testing::WithParamInterface<ModeCase> {
 protected:
  // A photo built in the case's mode, so that the picture holds as many colours as the
  // mode shows.
  fs::path built_picture() {
    const fs::path png =
        write("PHOTO.PNG", builder::write_png(fixture::photo_like_image(640, 480)));
    fs::path exe = dir_ / "PIC.EXE";
    std::vector<std::string> args = {"build", png.string(), "-o", exe.string(), "--dither", "none"};
    args.insert(args.end(), GetParam().build.begin(), GetParam().build.end());
    const ToolRun b = run(args);
    // An ASSERT cannot stand in a function that returns a value, so a failed build is recorded
    // here and the test goes on with the path.
    EXPECT_EQ(b.exit_code, 0) << b.err;
    return exe;
  }

  // The palette image against the RGB one of the same screen.
  void expect_same_pixels(const PngFile& palette, const PngFile& rgb) {
    EXPECT_EQ(palette.colour_type, png_test::colour_type_palette);
    EXPECT_GE(palette.palette_entries, 2u) << "a photo in one colour";
    EXPECT_LE(palette.palette_entries, GetParam().colours);
    // The depth follows the mode's limit, not the entries in use: 4 bits number 16 colours, so a
    // 16-colour mode is expected at 4 bits even if the photo needs fewer.
    EXPECT_EQ(palette.bit_depth, GetParam().colours <= 16 ? 4 : 8);
    EXPECT_EQ(rgb.colour_type, png_test::colour_type_rgb);
    EXPECT_EQ(rgb.bit_depth, 8);
    EXPECT_EQ(palette.width, rgb.width);
    EXPECT_EQ(palette.height, rgb.height);
    EXPECT_TRUE(palette.rgb == rgb.rgb) << "the palette image's pixels differ from the RGB one's";
  }
};

TEST_P(PngColours, ExtractWritesThePaletteImageOfTheRgbOnesPixels) {
  const fs::path exe = built_picture();
  const fs::path palette = dir_ / "P.PNG", rgb = dir_ / "R.PNG";
  const ToolRun p = run({"extract", exe.string(), "-o", palette.string()});
  ASSERT_EQ(p.exit_code, 0) << p.err;
  const ToolRun r = run({"extract", exe.string(), "-o", rgb.string(), "--rgb"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::string said = p.err;
  // The message names its output file, so exchanging the two five-letter names gives what the
  // second run must print. If the name were absent, replace would throw on npos and the test would
  // fail.
  said.replace(said.find("P.PNG"), 5, "R.PNG");
  EXPECT_EQ(r.err, said) << "--rgb changes what extract says";
  const PngFile pf = decode_png(read_back(palette)), rf = decode_png(read_back(rgb));
  expect_same_pixels(pf, rf);
  EXPECT_LT(read_back(palette).size(), read_back(rgb).size());

  // -d writes the same images as -o, with and without --rgb.
  const fs::path out = dir_ / "out";
  // With -d the tool names the file itself, PIC.png for PIC.EXE, and makes the directories, which
  // the test has not created.
  ASSERT_EQ(run({"extract", exe.string(), "-d", out.string()}).exit_code, 0);
  EXPECT_EQ(read_back(out / "PIC.png"), read_back(palette));
  ASSERT_EQ(run({"extract", exe.string(), "-d", (out / "rgb").string(), "--rgb"}).exit_code, 0);
  EXPECT_EQ(read_back(out / "rgb" / "PIC.png"), read_back(rgb));
}

TEST_P(PngColours, PlaySnapshotIsExtractsPaletteImage) {
  const fs::path exe = built_picture();
  const fs::path extracted = dir_ / "X.PNG", palette = dir_ / "P.PNG", rgb = dir_ / "R.PNG";
  ASSERT_EQ(run({"extract", exe.string(), "-o", extracted.string()}).exit_code, 0);
  for (const auto& [snapshot, option] : {std::pair{palette, ""}, std::pair{rgb, "--rgb"}}) {
    std::vector<std::string> args = {"play",           exe.string(),       "--headless",
                                     "--machine",      GetParam().machine, "--snapshot",
                                     snapshot.string()};
    // The default is marked by an empty string, which must not reach the tool as an empty
    // argument. A real option has to go in before the "--" that ends the tool's own options.
    if (*option) args.push_back(option);
    args.insert(args.end(), {"--", "/T1"});
    const ToolRun s = run(args);
    ASSERT_EQ(s.exit_code, 0) << s.err;
  }
  const PngFile pf = decode_png(read_back(palette));
  expect_same_pixels(pf, decode_png(read_back(rgb)));
  EXPECT_TRUE(pf.rgb == decode_png(read_back(extracted)).rgb) << "the snapshot is not extract's";
}

// googletest allows only letters, digits and underscores here, so the names in the table keep to
// them.
INSTANTIATE_TEST_SUITE_P(Modes, PngColours, testing::ValuesIn(mode_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

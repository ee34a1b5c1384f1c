// build from the images people have, run as a program: every format read, upright and
// in sRGB, transparency laid over --background as viewers show it, and the refusals of
// a colour it cannot take. Each picture is made in mode 13h without dithering from an
// image of the screen's size, so that extract gives the image's colours back as the
// DAC's 6-bit levels show them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "builder/image.h"
#include "testing/fixtures.h"
#include "tests/support/picexe_tool.h"

namespace {

using namespace picexe_test;
using builder::Rgb8;
using Options = fixture::ImageFileOptions;

Rgb8 at(const builder::RgbImage& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return {p[0], p[1], p[2]};
}

int difference(Rgb8 a, Rgb8 b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

std::string text(Rgb8 c) {
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

class PicexeImageInput : public PicexeTool {
 protected:
  // Builds IMAGE in mode 13h without dithering and gives back what extract shows.
  builder::RgbImage built(const std::string& name, const std::vector<uint8_t>& file,
                          const std::vector<std::string>& options = {}) {
    const fs::path in = write(name, file), exe = dir_ / "PIC.EXE", out = dir_ / "OUT.PNG";
    std::vector<std::string> args = {"build",  in.string(), "-o",       exe.string(),
                                     "--mode", "13h",       "--dither", "none"};
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun b = run(args);
    EXPECT_EQ(b.exit_code, 0) << b.err;
    EXPECT_NE(b.err.find("from 320x200"), std::string::npos) << b.err;
    const ToolRun x = run({"extract", exe.string(), "-o", out.string()});
    EXPECT_EQ(x.exit_code, 0) << x.err;
    return builder::read_image(read_back(out));
  }
};

// The DAC's 6-bit levels move a colour by at most 2 on each gun.
constexpr int dac_rounding = 2;

TEST_F(PicexeImageInput, EachFormatBuildsUpright) {
  struct Case {
    const char* name;
    const char* file;
    const char* suffix;  // the format the file is written in
    Options options;
    int tolerance;  // the format's own loss, on top of the DAC's rounding
  };
  const Case cases[] = {
      {"JPEG", "IN.JPG", ".jpg", {}, 6},
      {"JPEG turned a quarter clockwise (EXIF 6)", "TURNED6.JPG", ".jpg", Options::turned(6), 6},
      {"JPEG turned a quarter anticlockwise (EXIF 8)", "TURNED8.JPG", ".jpg", Options::turned(8),
       6},
      {"CMYK JPEG with its ICC profile", "CMYK.JPG", ".jpg", Options::in_cmyk(), 24},
      {"PNG", "IN.PNG", ".png", {}, 0},
      {"PNG of 16 bits a sample", "DEEP.PNG", ".png", Options::of_16_bits(), 0},
      {"GIF", "IN.GIF", ".gif", {}, 0},
      {"BMP", "IN.BMP", ".bmp", {}, 0},
      {"WebP", "IN.WEBP", ".webp", {}, 0},
      {"TIFF", "IN.TIF", ".tif", {}, 0},
      {"a JPEG by another name", "PHOTO.PNG", ".jpg", {}, 6},
  };
  const builder::RgbImage image = fixture::quarters_image(320, 200);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const builder::RgbImage shown = built(c.file, fixture::image_file(image, c.suffix, c.options));
    ASSERT_EQ(shown.width, 320);
    ASSERT_EQ(shown.height, 200);
    for (int q = 0; q < 4; ++q) {
      const Rgb8 got = at(shown, 80 + (q & 1) * 160, 50 + (q >> 1) * 100);
      EXPECT_LE(difference(got, fixture::quarter_colours[q]), c.tolerance + dac_rounding)
          << "quarter " << q << ": " << text(got);
    }
  }
}

// A half-transparent white square on a transparent ground: mid grey over black, as
// viewers show it (light grey, about 188, would be a blend in linear light), and over
// any other background the mean of white and that colour.
TEST_F(PicexeImageInput, TransparencyLooksAsInAViewer) {
  builder::RgbImage white(320, 200);
  std::fill(white.rgb.begin(), white.rgb.end(), uint8_t(255));
  std::vector<uint8_t> alpha(320 * 200, 0);
  for (int y = 50; y < 150; ++y)
    for (int x = 110; x < 210; ++x) alpha[size_t(y * 320 + x)] = 128;
  const auto png = fixture::image_file(white, ".png", Options::with_alpha(alpha));
  struct Case {
    const char* name;
    std::vector<std::string> options;
    Rgb8 ground, square;
  };
  const Case cases[] = {
      {"the default background", {}, {0, 0, 0}, {128, 128, 128}},
      {"--background '#0000ff'", {"--background", "#0000ff"}, {0, 0, 255}, {128, 128, 255}},
      {"--background 336699", {"--background", "336699"}, {51, 102, 153}, {153, 179, 204}},
      {"--background White", {"--background", "White"}, {255, 255, 255}, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const builder::RgbImage shown = built("ALPHA.PNG", png, c.options);
    ASSERT_EQ(shown.width, 320);
    EXPECT_LE(difference(at(shown, 20, 20), c.ground), dac_rounding) << text(at(shown, 20, 20));
    EXPECT_LE(difference(at(shown, 160, 100), c.square), dac_rounding + 1)
        << text(at(shown, 160, 100));
  }
}

TEST_F(PicexeImageInput, ABackgroundThatIsNoColourIsRefused) {
  const fs::path in = write("IN.PNG", builder::write_png(builder::RgbImage(8, 8)));
  const fs::path exe = dir_ / "PIC.EXE";
  for (const char* value : {"#12345", "#gggggg", "purple", "0x000000", ""}) {
    SCOPED_TRACE(value);
    const ToolRun r = run({"build", in.string(), "-o", exe.string(), "--background", value});
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_NE(r.err.find("--background " + std::string(value) + " is not a colour; give #rrggbb"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(exe));
  }
}

}  // namespace

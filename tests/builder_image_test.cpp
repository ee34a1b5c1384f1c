// The image reader: every format it takes, upright and in sRGB, transparency laid over
// the background as viewers show it, images shrunk on decoding where the screen is much
// smaller, and the refusals, each saying what is wrong with the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "builder/image.h"
#include "builder/viewing_model.h"
#include "testing/fixtures.h"

namespace {

using builder::Rgb8;
using builder::RgbImage;

uint32_t crc32(const std::vector<uint8_t>& b, size_t at, size_t count) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = at; i < at + count; ++i) {
    c ^= b[i];
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

void put32be(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// A good 4x4 PNG with its header chunk's width and height changed and its CRC made right
// again: bytes 16-23 are the width and height, 29-32 the chunk's CRC.
std::vector<uint8_t> png_sized(uint32_t width, uint32_t height) {
  auto png = builder::write_png(RgbImage(4, 4));
  put32be(png, 16, width);
  put32be(png, 20, height);
  put32be(png, 29, crc32(png, 12, 17));
  return png;
}

Rgb8 at(const RgbImage& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return {p[0], p[1], p[2]};
}

int difference(Rgb8 a, Rgb8 b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

using fixture::quarter_colours;
const auto quarters = fixture::quarters_image;

// The colour in the middle of each quarter against the colour put there, at most
// `tolerance` apart on every gun.
void expect_quarters(const RgbImage& img, int tolerance) {
  for (int q = 0; q < 4; ++q) {
    const int x = img.width / 4 + (q & 1) * img.width / 2,
              y = img.height / 4 + (q >> 1) * img.height / 2;
    const Rgb8 got = at(img, x, y), want = quarter_colours[q];
    EXPECT_LE(difference(got, want), tolerance)
        << "quarter " << q << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b);
  }
}

TEST(ReadImage, ReadsEveryFormatUprightInSrgb) {
  using Options = fixture::ImageFileOptions;
  struct Case {
    const char* name;
    const char* suffix;
    Options options;
    int tolerance;
  };
  const Case cases[] = {
      {"JPEG", ".jpg", {}, 6},
      {"PNG", ".png", {}, 0},
      {"PNG of 16 bits a sample", ".png", Options::of_16_bits(), 0},
      {"GIF", ".gif", {}, 0},
      {"BMP", ".bmp", {}, 0},
      {"WebP", ".webp", {}, 0},
      {"TIFF", ".tif", {}, 0},
      {"TIFF of 16 bits a sample", ".tif", Options::of_16_bits(), 0},
      // CMYK with its profile, converted back to sRGB through it; the profile's gamut
      // and rounding move the colours a little.
      {"CMYK JPEG with its ICC profile", ".jpg", Options::in_cmyk(), 24},
      {"JPEG turned a half (EXIF 3)", ".jpg", Options::turned(3), 6},
      {"JPEG turned a quarter clockwise (EXIF 6)", ".jpg", Options::turned(6), 6},
      {"JPEG turned a quarter anticlockwise (EXIF 8)", ".jpg", Options::turned(8), 6},
      {"JPEG transposed (EXIF 5)", ".jpg", Options::turned(5), 6},
  };
  const RgbImage image = quarters(48, 32);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RgbImage back = builder::read_image(fixture::image_file(image, c.suffix, c.options));
    ASSERT_EQ(back.width, 48);
    ASSERT_EQ(back.height, 32);
    expect_quarters(back, c.tolerance);
  }
}

// A half-transparent white square on a transparent ground is composed in sRGB values,
// as viewers show it: mid grey on black, not the light grey of linear light; the ground
// takes the background colour.
TEST(ReadImage, LaysTransparencyOverTheBackgroundInSrgb) {
  using Options = fixture::ImageFileOptions;
  const int w = 32, h = 32;
  RgbImage white(w, h);
  std::fill(white.rgb.begin(), white.rgb.end(), uint8_t(255));
  std::vector<uint8_t> alpha(size_t(w * h), 0);
  for (int y = 8; y < 24; ++y)
    for (int x = 8; x < 24; ++x) alpha[size_t(y * w + x)] = 128;
  struct Case {
    const char* name;
    const char* suffix;
    Rgb8 background, ground, square;
  };
  const Case cases[] = {
      {"PNG over black", ".png", {0, 0, 0}, {0, 0, 0}, {128, 128, 128}},
      {"PNG over blue", ".png", {0, 0, 255}, {0, 0, 255}, {128, 128, 255}},
      {"WebP over black", ".webp", {0, 0, 0}, {0, 0, 0}, {128, 128, 128}},
      {"TIFF over red", ".tif", {255, 0, 0}, {255, 0, 0}, {255, 128, 128}},
      // GIF has no half transparency: its encoder makes the square opaque or clear.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = fixture::image_file(white, c.suffix, Options::with_alpha(alpha));
    const RgbImage img = builder::read_image(file, c.background);
    EXPECT_LE(difference(at(img, 2, 2), c.ground), 1);
    EXPECT_LE(difference(at(img, 16, 16), c.square), 1);
    // The same on the screen, where the borders take the background too.
    const builder::ScreenImage s =
        builder::read_image_to_screen(file, 64, 32, builder::Fit::fit, c.background);
    EXPECT_LE(difference(at(s.screen, 2, 16), c.background), 1);
    EXPECT_LE(difference(at(s.screen, 32, 16), c.square), 1);
  }
  // A GIF's transparent colour lies over the background.
  const auto gif = fixture::image_file(white, ".gif", Options::with_alpha(alpha));
  EXPECT_EQ(at(builder::read_image(gif, {0, 0, 255}), 2, 2), (Rgb8{0, 0, 255}));
}

// From a file, the screen is the image brought to it as fit_to_screen does; a large JPEG,
// decoded at a quarter of its size, looks as the whole image brought to the screen.
TEST(ReadImageToScreen, MatchesTheImageFittedToTheScreen) {
  using Options = fixture::ImageFileOptions;
  const RgbImage photo = fixture::photo_like_image(300, 200, 3);
  const auto png = fixture::image_file(photo, ".png");
  for (builder::Fit fit : {builder::Fit::automatic, builder::Fit::fit, builder::Fit::fill,
                           builder::Fit::stretch, builder::Fit::crop}) {
    SCOPED_TRACE(int(fit));
    const builder::ScreenImage s = builder::read_image_to_screen(png, 320, 200, fit);
    EXPECT_EQ(s.image_width, 300);
    EXPECT_EQ(s.image_height, 200);
    EXPECT_TRUE(s.screen.rgb == builder::fit_to_screen(photo, 320, 200, fit).rgb);
  }

  const RgbImage large = fixture::photo_like_image(2048, 1536, 4);
  const auto jpeg = fixture::image_file(large, ".jpg");
  for (builder::Fit fit : {builder::Fit::fit, builder::Fit::fill, builder::Fit::stretch}) {
    SCOPED_TRACE(int(fit));
    const builder::ScreenImage s = builder::read_image_to_screen(jpeg, 256, 200, fit);
    EXPECT_EQ(s.image_width, 2048);
    const RgbImage whole = builder::fit_to_screen(builder::read_image(jpeg), 256, 200, fit);
    EXPECT_GT(builder::viewed_psnr(s.screen, whole), 35.0);
  }
  // Turned a quarter: the upright size decides the shape on the screen.
  const auto turned = fixture::image_file(quarters(400, 200), ".jpg", Options::turned(8));
  const builder::ScreenImage s = builder::read_image_to_screen(turned, 320, 240, builder::Fit::fit);
  EXPECT_EQ(s.image_width, 400);
  EXPECT_EQ(s.image_height, 200);
  // 320x160 in the middle of the screen: 40 lines of border above and below.
  EXPECT_EQ(at(s.screen, 160, 20), (Rgb8{0, 0, 0}));
  EXPECT_EQ(at(s.screen, 160, 220), (Rgb8{0, 0, 0}));
  EXPECT_LE(difference(at(s.screen, 80, 80), quarter_colours[0]), 8);
  EXPECT_LE(difference(at(s.screen, 240, 160), quarter_colours[3]), 8);
}

TEST(ReadImage, SaysWhatIsWrongWithTheFile) {
  const auto good = builder::write_png(RgbImage(4, 4));
  const auto jpeg = fixture::image_file(fixture::photo_like_image(64, 64), ".jpg");
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;  // the whole message, or its beginning
  };
  const std::string formats =
      "not an image of a format read here (JPEG, PNG, GIF, BMP, WebP or TIFF)";
  const std::string ppm = "P6\n2 2\n255\n" + std::string(12, '\x80');
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>";
  const Case cases[] = {
      {"an empty file", {}, "the file is empty, not an image"},
      {"text", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, formats.c_str()},
      {"a PPM image, which the library reads but build does not",
       std::vector<uint8_t>(ppm.begin(), ppm.end()), formats.c_str()},
      {"an SVG drawing", std::vector<uint8_t>(svg.begin(), svg.end()), formats.c_str()},
      {"the PNG signature's first half", std::vector<uint8_t>(good.begin(), good.begin() + 4),
       formats.c_str()},
      {"30000x30000 pixels", png_sized(30000, 30000),
       "the PNG image is 30000x30000, 900000000 pixels, more than the 67108864 pixels an image "
       "may have here"},
      {"PNG pixel data cut short", std::vector<uint8_t>(good.begin(), good.end() - 20),
       "the PNG image is damaged or cut short ("},
      {"JPEG cut short", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2)),
       "the JPEG image is damaged or cut short ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      builder::read_image(c.file);
      ADD_FAILURE() << "read without an error";
    } catch (const builder::ImageError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind(c.message, 0), 0u) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
  EXPECT_EQ(builder::read_image(good).width, 4);
}

TEST(ParseColour, TakesWhatPeersTake) {
  struct Case {
    const char* text;
    std::optional<Rgb8> colour;
  };
  const Case cases[] = {
      {"#808080", Rgb8{128, 128, 128}},
      {"80ff0A", Rgb8{128, 255, 10}},
      {"#F0a", Rgb8{255, 0, 170}},
      {"fff", Rgb8{255, 255, 255}},
      {"black", Rgb8{0, 0, 0}},
      {"White", Rgb8{255, 255, 255}},
      {"GRAY", Rgb8{128, 128, 128}},
      {"grey", Rgb8{128, 128, 128}},
      {"", std::nullopt},
      {"#", std::nullopt},
      {"#12345", std::nullopt},
      {"#1234567", std::nullopt},
      {"#gg0000", std::nullopt},
      {"blak", std::nullopt},
      {"0x808080", std::nullopt},
      {"#80 80 80", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(builder::parse_colour(c.text), c.colour);
  }
}

}  // namespace

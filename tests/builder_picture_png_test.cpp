// The PNG files of pictures: a palette image of exactly the picture's colours when it
// has at most 256, with as few bits a pixel as they need; 24-bit RGB past that or when
// asked for; the same pixels either way.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "builder/picture_png.h"
#include "testing/fixtures.h"
#include "tests/support/png_file.h"

namespace {

using builder::PngColours;
using builder::RgbImage;
using png_test::decode_png;

// An image of `colours` distinct colours (0 for a photo's many), each of them used, in
// an order that is no simple sweep: pixel i takes colour (i * 7919) mod `colours`.
RgbImage image_of(int width, int height, unsigned colours) {
  if (colours == 0) return fixture::photo_like_image(width, height);
  RgbImage img(width, height);
  for (int i = 0; i < width * height; ++i) {
    // Colours that differ in one channel only (low bits of blue) and in all three.
    const unsigned c = unsigned(uint64_t(i) * 7919 % colours);
    uint8_t* p = &img.rgb[size_t(i) * 3];
    p[0] = uint8_t(c * 37);
    p[1] = uint8_t(c / 3 * 11);
    p[2] = uint8_t(c);
  }
  return img;
}

unsigned distinct_colours(const RgbImage& img) {
  std::set<uint32_t> seen;
  for (size_t i = 0; i < img.rgb.size(); i += 3)
    seen.insert(uint32_t(img.rgb[i]) << 16 | uint32_t(img.rgb[i + 1]) << 8 | img.rgb[i + 2]);
  return unsigned(seen.size());
}

struct Case {
  const char* name;
  int width, height;
  unsigned colours;  // 0: a photo of many
  PngColours asked;
  uint8_t colour_type, bit_depth;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class PicturePng : public testing::TestWithParam<Case> {};

TEST_P(PicturePng, DecodesToExactlyThePicturesPixels) {
  const Case& c = GetParam();
  const RgbImage img = image_of(c.width, c.height, c.colours);
  if (c.colours) {
    ASSERT_EQ(distinct_colours(img), c.colours) << "the fixture's colours";
  }
  const png_test::PngFile png = decode_png(builder::write_picture_png(img, c.asked));
  EXPECT_EQ(png.colour_type, c.colour_type);
  EXPECT_EQ(png.bit_depth, c.bit_depth);
  EXPECT_EQ(png.width, unsigned(c.width));
  EXPECT_EQ(png.height, unsigned(c.height));
  // Each colour once in the palette: no entry twice, none unused.
  if (c.colour_type == png_test::colour_type_palette) {
    EXPECT_EQ(png.palette_entries, c.colours);
  }
  EXPECT_TRUE(png.rgb == img.rgb) << "the decoded pixels differ from the picture's";
}

constexpr auto rgb = png_test::colour_type_rgb;
constexpr auto palette = png_test::colour_type_palette;

INSTANTIATE_TEST_SUITE_P(
    Colours, PicturePng,
    testing::Values(Case{"OneColour", 7, 3, 1, PngColours::fewest, palette, 1},
                    Case{"OnePixel", 1, 1, 1, PngColours::fewest, palette, 1},
                    Case{"Two", 33, 5, 2, PngColours::fewest, palette, 1},
                    Case{"Three", 9, 9, 3, PngColours::fewest, palette, 2},
                    Case{"Four", 9, 9, 4, PngColours::fewest, palette, 2},
                    Case{"Five", 9, 9, 5, PngColours::fewest, palette, 4},
                    Case{"Sixteen", 640, 480, 16, PngColours::fewest, palette, 4},
                    Case{"Seventeen", 41, 41, 17, PngColours::fewest, palette, 8},
                    Case{"TwoHundredFiftySix", 320, 200, 256, PngColours::fewest, palette, 8},
                    Case{"TwoHundredFiftySeven", 320, 200, 257, PngColours::fewest, rgb, 8},
                    Case{"APhoto", 200, 150, 0, PngColours::fewest, rgb, 8},
                    Case{"SixteenInRgb", 64, 48, 16, PngColours::rgb, rgb, 8},
                    Case{"OneColourInRgb", 3, 3, 1, PngColours::rgb, rgb, 8}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace

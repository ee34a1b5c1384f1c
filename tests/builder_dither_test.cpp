// Colour reduction and dithering for the viewing model: on a small photo-like image of
// each family of colour choices, the pixels and the palette dithered for the model look
// closer to the image than error diffusion alone, which looks closer than the nearest
// colour; the nearest colour is exactly that; the colours are those the adapter shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <set>
#include <span>
#include <string>

#include "builder/colour_reduction.h"
#include "builder/dither.h"
#include "builder/extract.h"
#include "builder/file_report.h"
#include "builder/image.h"
#include "builder/payload.h"
#include "builder/picture_file.h"
#include "builder/planar.h"
#include "builder/quantise.h"
#include "builder/viewing_model.h"
#include "emupc/vga/colour_tables.h"
#include "testing/fixtures.h"

namespace {

using builder::Dither;
using builder::Rgb8;

builder::RgbImage picture(const std::vector<Rgb8>& palette, const std::vector<uint8_t>& index,
                          int w, int h) {
  builder::RgbImage img(w, h);
  for (size_t i = 0; i < index.size(); ++i) {
    const Rgb8 c = palette.at(index[i]);
    img.rgb[3 * i] = c.r;
    img.rgb[3 * i + 1] = c.g;
    img.rgb[3 * i + 2] = c.b;
  }
  return img;
}

int distance2(Rgb8 a, Rgb8 b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

bool on_dac(Rgb8 c) {
  const auto exact = [](uint8_t v) { return emupc::dac6_to_8(uint8_t(v >> 2)) == v; };
  return exact(c.r) && exact(c.g) && exact(c.b);
}

struct Family {
  const char* name;
  builder::ColourChoice choice;
  bool palette_moves;  // any colour of the DAC: fitting the palette must pay
};

std::vector<Family> families() {
  return {
      {"the 16 of the 200-line signal (0Dh, 0Eh)",
       builder::ColourChoice::from_set({emupc::kEga200Line.begin(), emupc::kEga200Line.end()}, 16),
       false},
      {"16 of the EGA's 64 (10h)",
       builder::ColourChoice::from_set({emupc::kEga64.begin(), emupc::kEga64.end()}, 16), false},
      {"16 of the DAC (12h)", builder::ColourChoice::any_of_dac(16), true},
      {"256 of the DAC (13h, super-VGA)", builder::ColourChoice::any_of_dac(256), true},
  };
}

TEST(ColourReduction, DitheringForTheViewerLooksClosestInEveryFamily) {
  const int w = 96, h = 64;
  const auto photo = fixture::photo_like_image(w, h, 11);
  for (const Family& f : families()) {
    SCOPED_TRACE(f.name);
    double viewed[3] = {};
    builder::ReducedImage reduced[3];
    for (Dither d : {Dither::none, Dither::diffusion, Dither::viewing}) {
      const auto r = builder::reduce_colours(photo, f.choice, d);
      ASSERT_EQ(r.index.size(), size_t(w * h));
      ASSERT_LE(r.palette.size(), f.choice.slots);
      for (Rgb8 c : r.palette) {
        if (f.choice.set.empty()) {
          EXPECT_TRUE(on_dac(c)) << int(c.r) << "," << int(c.g) << "," << int(c.b);
        } else {
          EXPECT_NE(std::find(f.choice.set.begin(), f.choice.set.end(), c), f.choice.set.end());
        }
      }
      std::set<uint32_t> distinct;
      for (Rgb8 c : r.palette) distinct.insert(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
      if (!f.choice.set.empty()) {
        EXPECT_EQ(distinct.size(), r.palette.size()) << "a colour of the set taken twice";
      }
      viewed[int(d)] = builder::viewed_psnr(picture(r.palette, r.index, w, h), photo);
      reduced[int(d)] = r;
    }
    std::printf("    %s: viewed PSNR none %.2f, diffusion %.2f, for the viewer %.2f dB\n", f.name,
                viewed[0], viewed[1], viewed[2]);
    EXPECT_GT(viewed[int(Dither::diffusion)], viewed[int(Dither::none)] + 2.0);
    EXPECT_GT(viewed[int(Dither::viewing)], viewed[int(Dither::diffusion)] + 0.5);

    // The nearest colour is exactly that, pixel by pixel.
    const auto& plain = reduced[int(Dither::none)];
    for (size_t i = 0; i < plain.index.size(); ++i) {
      const Rgb8 p{photo.rgb[3 * i], photo.rgb[3 * i + 1], photo.rgb[3 * i + 2]};
      int best = std::numeric_limits<int>::max();
      for (Rgb8 c : plain.palette) best = std::min(best, distance2(p, c));
      ASSERT_EQ(distance2(p, plain.palette[plain.index[i]]), best) << "pixel " << i;
    }

    // Fitting the palette of the DAC's colours to the dithered picture is worth it: the
    // same refinement from the same start with the palette held looks further from the
    // image. (Of the EGA's 64, whose colours lie far apart, a swap seldom pays on an
    // image this small.)
    if (f.palette_moves) {
      auto held = reduced[int(Dither::diffusion)];
      builder::dither_for_viewing(photo, held.palette, held.index, {});
      const double held_psnr = builder::viewed_psnr(picture(held.palette, held.index, w, h), photo);
      std::printf("    %s: palette held %.2f dB\n", f.name, held_psnr);
      EXPECT_GT(viewed[int(Dither::viewing)], held_psnr + 1.0);
    }
  }
}

// The refinement works from any start: from the nearest colours it gets where it gets
// from diffusion, near enough; and a picture it is handed back changes little.
TEST(ColourReduction, RefinementSettles) {
  const int w = 64, h = 48;
  const auto photo = fixture::photo_like_image(w, h, 12);
  const auto choice =
      builder::ColourChoice::from_set({emupc::kEga200Line.begin(), emupc::kEga200Line.end()}, 16);
  auto from_nearest = builder::reduce_colours(photo, choice, Dither::none);
  builder::dither_for_viewing(photo, from_nearest.palette, from_nearest.index, {});
  const auto from_diffusion = builder::reduce_colours(photo, choice, Dither::viewing);
  const double a =
      builder::viewed_psnr(picture(from_nearest.palette, from_nearest.index, w, h), photo);
  const double b =
      builder::viewed_psnr(picture(from_diffusion.palette, from_diffusion.index, w, h), photo);
  EXPECT_NEAR(a, b, 1.0);
  auto again = from_diffusion;
  builder::dither_for_viewing(photo, again.palette, again.index, {});
  size_t changed = 0;
  for (size_t i = 0; i < again.index.size(); ++i)
    changed += again.index[i] != from_diffusion.index[i];
  EXPECT_LT(changed, again.index.size() / 100);
}

// Sizes other than the planar modes' screens, and the requests it refuses.
TEST(ColourReduction, AnySizeAndItsLimits) {
  for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 200}, std::pair{131, 7}}) {
    const auto photo = fixture::photo_like_image(w, h, 13);
    const auto r = builder::reduce_colours(photo, builder::ColourChoice::any_of_dac(256), {});
    EXPECT_EQ(r.index.size(), size_t(w) * size_t(h));
    for (uint8_t i : r.index) ASSERT_LT(i, r.palette.size());
  }
  const auto photo = fixture::photo_like_image(8, 8, 13);
  EXPECT_THROW(builder::reduce_colours(photo, builder::ColourChoice::any_of_dac(0), {}),
               std::invalid_argument);
  EXPECT_THROW(builder::reduce_colours(photo, builder::ColourChoice::any_of_dac(257), {}),
               std::invalid_argument);
  EXPECT_THROW(
      builder::reduce_colours(builder::RgbImage(), builder::ColourChoice::any_of_dac(16), {}),
      std::invalid_argument);
}

// The pictures of a few modes, pinned by their hashes: a change that only makes the
// builder faster leaves them as they are, one meant to alter them states their new
// hashes here. The refinement runs on worker threads in bands that do not meet, so
// they are the same on any number of threads (run this with taskset on one processor).
struct FrozenCase {
  const char* name;
  uint8_t mode;
  uint32_t seed;
  uint64_t hash;  // of the colour numbers, the attribute palette and the DAC table
};

uint64_t fnv1a(uint64_t h, std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

uint64_t picture_hash(const builder::QuantisedPicture& q) {
  uint64_t h = 0xcbf29ce484222325ull;
  h = fnv1a(h, q.pixels.pixels);
  h = fnv1a(h, q.colours.attribute_palette);
  if (q.colours.dac_table) h = fnv1a(h, *q.colours.dac_table);
  return h;
}

void PrintTo(const FrozenCase& c, std::ostream* os) { *os << c.name; }

class FrozenPicture : public testing::TestWithParam<FrozenCase> {};

TEST_P(FrozenPicture, IsMadeAsBefore) {
  const FrozenCase& c = GetParam();
  const builder::PlanarMode& mode = *builder::find_planar_mode(c.mode);
  const auto photo = fixture::photo_like_image(mode.width, mode.height, c.seed);
  const builder::QuantisedPicture q = builder::quantise(mode, photo, {Dither::viewing});
  EXPECT_EQ(picture_hash(q), c.hash) << std::hex << "0x" << picture_hash(q);
}

const FrozenCase frozen_cases[] = {
    {"mode_0Dh_200_line_colours", 0x0D, 21, 0xf806c57ca3f15ff5},
    {"mode_10h_16_of_64", 0x10, 22, 0x2b4a88510c650f78},
    {"mode_12h_16_of_the_DAC", 0x12, 23, 0xc0799bfe25f31e3d},
    {"mode_13h_256_of_the_DAC", 0x13, 24, 0x76f9510699baed12},
};

INSTANTIATE_TEST_SUITE_P(Modes, FrozenPicture, testing::ValuesIn(frozen_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

// A small vivid subject of a hue the rest of the picture lacks keeps its hue: a red
// beetle of 0.2 % of the frame on green textured ground, in every 16-colour mode. The
// ground alone would spend all 16 colours on greens; the subject's pixels must come out
// red on the screen, not green and black.
builder::RgbImage beetle_on_leaves(int w, int h, double& cx, double& cy, double& radius) {
  builder::RgbImage img(w, h);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> grain(-25, 25);
  cx = 0.62 * w, cy = 0.41 * h;
  radius = std::sqrt(0.002 * w * h / 3.14159265);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = double(x) / w, v = double(y) / h;
      // Leaves: greens from near black to bright and yellowish, bluish in the shade, in
      // blotches and veins: enough shades to take every colour a mode has.
      const double leaf = 0.5 + 0.25 * std::sin(17 * u + 5 * std::sin(9 * v)) +
                          0.25 * std::sin(23 * v + 3 * u + 2 * std::sin(13 * u));
      const double sun = 0.5 + 0.5 * std::sin(4 * u + 3 * v);
      double r = 10 + 150 * leaf * sun, g = 25 + 220 * leaf, b = 10 + 90 * (1 - sun) * leaf;
      const double n = grain(rng);
      const double d = std::hypot(x - cx, y - cy) / radius;
      if (d < 1) {
        const double shade = 1 - 0.3 * d * d;  // a rounded back
        r = 205 * shade, g = 30 * shade, b = 28 * shade;
      }
      uint8_t* p = img.at(x, y);
      p[0] = uint8_t(std::clamp(r + n, 0.0, 255.0));
      p[1] = uint8_t(std::clamp(g + n, 0.0, 255.0));
      p[2] = uint8_t(std::clamp(b + n, 0.0, 255.0));
    }
  return img;
}

// Hue in degrees (0 red, 120 green) and saturation (0-1) of a colour.
std::pair<double, double> hue_saturation(double r, double g, double b) {
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  if (hi <= 0 || hi == lo) return {0, 0};
  double hue;
  if (hi == r)
    hue = 60 * (g - b) / (hi - lo);
  else if (hi == g)
    hue = 120 + 60 * (b - r) / (hi - lo);
  else
    hue = 240 + 60 * (r - g) / (hi - lo);
  if (hue < 0) hue += 360;
  return {hue, (hi - lo) / hi};
}

bool red_ish(double r, double g, double b) {
  const auto [hue, sat] = hue_saturation(r, g, b);
  return (hue <= 30 || hue >= 330) && sat >= 0.5 && r >= 80;
}

class SmallSubject : public testing::TestWithParam<uint8_t> {};

TEST_P(SmallSubject, KeepsItsHue) {
  const builder::PlanarMode& mode = *builder::find_planar_mode(GetParam());
  double cx, cy, radius;
  const auto photo = beetle_on_leaves(mode.width, mode.height, cx, cy, radius);
  const builder::QuantisedPicture q = builder::quantise(mode, photo, {Dither::viewing});
  const auto file = builder::wrap_payload(
      builder::assemble_payload(builder::planar_payload(mode, q.pixels, q.colours)));
  const builder::ExtractedPicture shown = builder::extract_picture(file, builder::inspect(file));
  // Inside the beetle, away from its edge: the share of red pixels, and the colour they
  // make together as the viewer sees them.
  size_t inside = 0, red = 0;
  double sum[3] = {};
  for (int y = 0; y < mode.height; ++y)
    for (int x = 0; x < mode.width; ++x) {
      if (std::hypot(x - cx, y - cy) > 0.7 * radius) continue;
      const uint8_t* p = shown.shown.at(x, y);
      ++inside;
      red += red_ish(p[0], p[1], p[2]);
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
    }
  ASSERT_GT(inside, 20u);
  const double mean[3] = {sum[0] / double(inside), sum[1] / double(inside),
                          sum[2] / double(inside)};
  const auto [hue, sat] = hue_saturation(mean[0], mean[1], mean[2]);
  std::printf(
      "    %02Xh: %zu of %zu pixels red, mean colour %.0f,%.0f,%.0f (hue %.0f, saturation "
      "%.2f)\n",
      GetParam(), red, inside, mean[0], mean[1], mean[2], hue, sat);
  EXPECT_TRUE(red_ish(mean[0], mean[1], mean[2]))
      << "hue " << hue << ", saturation " << sat << ": the beetle is not red";
  EXPECT_GE(red * 2, inside) << "fewer than half the beetle's pixels are red";
}

INSTANTIATE_TEST_SUITE_P(SixteenColourModes, SmallSubject, testing::Values(0x0D, 0x0E, 0x10, 0x12),
                         [](const auto& tp) {
                           char name[16];
                           std::snprintf(name, sizeof name, "mode_%02Xh", tp.param);
                           return std::string(name);
                         });

}  // namespace

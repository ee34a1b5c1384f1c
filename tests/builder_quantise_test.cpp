// The builder's image side: PNG in and out, bringing an image to a mode's screen, colour
// reduction to what each adapter shows, the colours a picture shows, and decoding a
// picture executable back to an image.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <set>
#include <string>

#include "builder/extract.h"
#include "builder/file_report.h"
#include "builder/image.h"
#include "builder/mode_registers.h"
#include "builder/picture_file.h"
#include "builder/planar.h"
#include "builder/quantise.h"
#include "builder/screen_view.h"
#include "emupc/vga/colour_tables.h"
#include "testing/fixtures.h"

namespace {

using builder::Rgb8;

Rgb8 rgb_at(const builder::RgbImage& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return {p[0], p[1], p[2]};
}

// Packs each pixel into one number, red highest, so 200, 100, 50 becomes C86432h. The packing must
// stay the same as in key(), because the tests look up colours from here in sets built with key().
std::set<uint32_t> colour_set(const builder::RgbImage& img) {
  std::set<uint32_t> s;
  for (size_t i = 0; i < img.rgb.size(); i += 3)
    s.insert(uint32_t(img.rgb[i]) << 16 | uint32_t(img.rgb[i + 1]) << 8 | img.rgb[i + 2]);
  return s;
}

uint32_t key(Rgb8 c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }

// Mean squared error over single channel values, not over pixels. The bytes are promoted to int
// before the subtraction, so a negative difference is squared correctly. Both images must have the
// same size, as the loop runs by the first one's length, and they must not be empty.
double mse(const builder::RgbImage& a, const builder::RgbImage& b) {
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) sum += (a.rgb[i] - b.rgb[i]) * (a.rgb[i] - b.rgb[i]);
  return sum / double(a.rgb.size());
}

builder::RgbImage solid(int w, int h, Rgb8 c) {
  builder::RgbImage img(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      img.at(x, y)[0] = c.r;
      img.at(x, y)[1] = c.g;
      img.at(x, y)[2] = c.b;
    }
  return img;
}

// The image in its mean colour: the best one colour can do.
builder::RgbImage mean_image(const builder::RgbImage& img) {
  double sum[3] = {0, 0, 0};
  for (size_t i = 0; i < img.rgb.size(); ++i) sum[i % 3] += img.rgb[i];
  const double n = double(img.rgb.size()) / 3;
  return solid(img.width, img.height,
               {uint8_t(sum[0] / n + 0.5), uint8_t(sum[1] / n + 0.5), uint8_t(sum[2] / n + 0.5)});
}

TEST(Png, RoundTripsAndRefusesWhatIsNotAnImage) {
  const auto img = fixture::photo_like_image(37, 23, 5);
  const auto back = builder::read_png(builder::write_png(img));
  EXPECT_EQ(back.width, 37);
  EXPECT_EQ(back.height, 23);
  EXPECT_EQ(back.rgb, img.rgb);

  const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'P', 'N', 'G'};
  EXPECT_THROW(builder::read_png(junk), builder::ImageError);
  auto cut = builder::write_png(img);
  cut.resize(cut.size() / 2);
  EXPECT_THROW(builder::read_png(cut), builder::ImageError);
  EXPECT_THROW(builder::read_png({}), builder::ImageError);
  // Another format is no PNG, though read_image takes it.
  const auto jpeg = fixture::image_file(img, ".jpg");
  EXPECT_EQ(builder::read_image(jpeg).width, 37);
  EXPECT_THROW(builder::read_png(jpeg), builder::ImageError);
}

// A transparent pixel lies over black; a grey image comes in as RGB.
TEST(Png, ReadsAlphaAndGreyImages) {
  // This goes to libpng directly, because the builder's own writer takes RGB images and could not
  // make these files. The simplified interface needs the version set and the rest of the struct
  // zeroed.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = 2;
  png.height = 1;
  png.format = PNG_FORMAT_RGBA;
  const uint8_t rgba[] = {200, 100, 50, 255, 200, 100, 50, 0};
  png_alloc_size_t size = 0;
  // With no buffer the call just reports the size needed, and the second call writes the file. The
  // row stride 0 stands for rows without gaps.
  ASSERT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, rgba, 0, nullptr));
  std::vector<uint8_t> file(size);
  ASSERT_TRUE(png_image_write_to_memory(&png, file.data(), &size, 0, rgba, 0, nullptr));
  const auto img = builder::read_png(file);
  EXPECT_EQ(rgb_at(img, 0, 0), (Rgb8{200, 100, 50}));
  // The stored colour 200, 100, 50 must not come through here: alpha 0 leaves nothing of it over
  // black.
  EXPECT_EQ(rgb_at(img, 1, 0), (Rgb8{0, 0, 0}));

  png_image grey{};
  grey.version = PNG_IMAGE_VERSION;
  grey.width = 1;
  grey.height = 1;
  grey.format = PNG_FORMAT_GRAY;
  const uint8_t g[] = {77};
  ASSERT_TRUE(png_image_write_to_memory(&grey, nullptr, &size, 0, g, 0, nullptr));
  file.resize(size);
  ASSERT_TRUE(png_image_write_to_memory(&grey, file.data(), &size, 0, g, 0, nullptr));
  EXPECT_EQ(rgb_at(builder::read_png(file), 0, 0), (Rgb8{77, 77, 77}));
}

// Where the image lands on a 4:3 screen whose pixels need not be square.
TEST(FitToScreen, PlacesTheImageAsEachChoiceSays) {
  const Rgb8 white{255, 255, 255}, black{0, 0, 0};
  struct Case {
    const char* name;
    int w, h;  // image size, all white
    int sw, sh;
    builder::Fit fit;
    int white_left, white_right, white_top, white_bottom;  // white extent on the screen
  };
  const Case cases[] = {
      // 4:3 into 640x350: fills it whole, whatever the pixel shape.
      {"4:3 fits a 350-line screen whole", 400, 300, 640, 350, builder::Fit::fit, 0, 639, 0, 349},
      // A square image: 480 lines high, 480 of 640 columns wide in the middle.
      {"square into 640x480", 100, 100, 640, 480, builder::Fit::fit, 80, 559, 0, 479},
      // A square image on a 350-line screen: 350 lines, 350/0.729 = 480 columns.
      {"square into 640x350", 100, 100, 640, 350, builder::Fit::fit, 80, 559, 0, 349},
      {"wide image, fit: bars above and below", 800, 300, 640, 480, builder::Fit::fit, 0, 639, 120,
       359},
      {"wide image, fill: covers", 800, 300, 640, 480, builder::Fit::fill, 0, 639, 0, 479},
      {"stretch covers", 50, 10, 320, 200, builder::Fit::stretch, 0, 319, 0, 199},
      {"crop: not scaled, centred", 100, 40, 320, 200, builder::Fit::crop, 110, 209, 80, 119},
      {"automatic: the screen's size as it is", 320, 200, 320, 200, builder::Fit::automatic, 0, 319,
       0, 199},
      {"automatic: another size is fitted", 100, 100, 640, 480, builder::Fit::automatic, 80, 559, 0,
       479},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = builder::fit_to_screen(solid(c.w, c.h, white), c.sw, c.sh, c.fit);
    ASSERT_EQ(out.width, c.sw);
    ASSERT_EQ(out.height, c.sh);
    const int mx = (c.white_left + c.white_right) / 2, my = (c.white_top + c.white_bottom) / 2;
    EXPECT_EQ(rgb_at(out, c.white_left, my), white);
    EXPECT_EQ(rgb_at(out, c.white_right, my), white);
    EXPECT_EQ(rgb_at(out, mx, c.white_top), white);
    EXPECT_EQ(rgb_at(out, mx, c.white_bottom), white);
    if (c.white_left > 0) {
      EXPECT_EQ(rgb_at(out, c.white_left - 1, my), black);
    }
    if (c.white_right < c.sw - 1) {
      EXPECT_EQ(rgb_at(out, c.white_right + 1, my), black);
    }
    if (c.white_top > 0) {
      EXPECT_EQ(rgb_at(out, mx, c.white_top - 1), black);
    }
    if (c.white_bottom < c.sh - 1) {
      EXPECT_EQ(rgb_at(out, mx, c.white_bottom + 1), black);
    }
  }
  // Scaling keeps a picture's content where it was: a photo taken to the same size is
  // itself, and halving averages (away from the edges, where the filter rings).
  const auto photo = fixture::photo_like_image(64, 48, 2);
  EXPECT_EQ(builder::resample(photo, 64, 48).rgb, photo.rgb);
  builder::RgbImage stripes(64, 1);
  for (int x = 0; x < 64; ++x) std::fill_n(stripes.at(x, 0), 3, uint8_t(x % 2 ? 200 : 100));
  const auto half = builder::resample(stripes, 32, 1);
  for (int x = 4; x < 28; ++x) EXPECT_EQ(rgb_at(half, x, 0), (Rgb8{150, 150, 150})) << x;
}

// The colour of each colour number as the adapter shows it.
TEST(ShownColours, FollowThePaletteAndTheDac) {
  const auto& m10 = *builder::find_planar_mode(0x10);
  const auto& m0d = *builder::find_planar_mode(0x0D);
  const auto& m0f = *builder::find_planar_mode(0x0F);
  const auto& m12 = *builder::find_planar_mode(0x12);
  const auto& m13 = *builder::find_planar_mode(0x13);
  builder::PictureHeader h;
  h.attribute_palette = {0x26, 0x06, 0x08, 0x18, 0x10, 0xC1, 0x3F, 0x14};
  builder::DacTable dac = builder::ega_colours_dac_table();
  dac[3 * 1] = 10;  // entry 1: 10, 20, 30
  dac[3 * 1 + 1] = 20;
  dac[3 * 1 + 2] = 30;
  dac[3 * 200] = 63;

  const auto ega10 = builder::shown_colours(m10, h, std::nullopt);
  EXPECT_EQ(ega10[0], (Rgb8{0xFF, 0xAA, 0x00})) << "26h: R, G and r";
  EXPECT_EQ(ega10[5], emupc::kEga64[0x01]) << "only the low 6 bits of C1h";
  const auto vga10 = builder::shown_colours(m10, h, builder::ega_colours_dac_table());
  for (int n = 0; n < 8; ++n) EXPECT_EQ(vga10[size_t(n)], ega10[size_t(n)]) << n;

  const auto ega0d = builder::shown_colours(m0d, h, std::nullopt);
  EXPECT_EQ(ega0d[1], (Rgb8{0xAA, 0x55, 0x00})) << "06h is brown on the 200-line monitor";
  EXPECT_EQ(ega0d[2], (Rgb8{0, 0, 0})) << "bit 3 is not seen in 200 lines";
  EXPECT_EQ(ega0d[4], (Rgb8{0x55, 0x55, 0x55})) << "bit 4 is the intensity";

  const auto mono = builder::shown_colours(m0f, h, std::nullopt);
  EXPECT_EQ(mono[2], (Rgb8{0xAA, 0xAA, 0xAA}));
  EXPECT_EQ(mono[3], (Rgb8{0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(mono[4], (Rgb8{0, 0, 0})) << "intensity without video";

  const auto vga12 = builder::shown_colours(m12, h, dac);
  EXPECT_EQ(vga12[5], (Rgb8{40, 81, 121})) << "C1h selects DAC entry 1, widened to 8 bits";

  const auto c256 = builder::shown_colours(m13, h, dac);
  EXPECT_EQ(c256[1], (Rgb8{40, 81, 121}));
  EXPECT_EQ(c256[200], (Rgb8{0xFF, 0, 0}));
  EXPECT_THROW(builder::shown_colours(m13, h, std::nullopt), builder::UnknownColours);
}

// Colour reduction of a photo-like image per mode: only colours the mode can show, and
// colour tables under which an EGA and a VGA show the same where both can show the mode.
TEST(Quantise, PicksOnlyTheColoursEachModeShows) {
  std::set<uint32_t> ega64, ega200, mono;
  for (Rgb8 c : emupc::kEga64) ega64.insert(key(c));
  for (Rgb8 c : emupc::kEga200Line) ega200.insert(key(c));
  for (Rgb8 c : {Rgb8{0, 0, 0}, Rgb8{0xAA, 0xAA, 0xAA}, Rgb8{0xFF, 0xFF, 0xFF}})
    mono.insert(key(c));
  struct Case {
    uint8_t mode;
    const std::set<uint32_t>* allowed;  // none: any colour of the DAC
    size_t most;
    bool same_on_ega;
  };
  const Case cases[] = {
      {0x0D, &ega200, 16, true},   {0x0E, &ega200, 16, true}, {0x0F, &mono, 3, false},
      {0x10, &ega64, 16, true},    {0x11, nullptr, 2, false}, {0x12, nullptr, 16, false},
      {0x13, nullptr, 256, false},
  };
  for (const Case& c : cases) {
    for (bool dither : {false, true}) {
      SCOPED_TRACE(std::to_string(c.mode) + (dither ? " dithered" : ""));
      const auto& mode = *builder::find_planar_mode(c.mode);
      const auto photo = fixture::photo_like_image(mode.width, mode.height, 7);
      const auto q = builder::quantise(
          mode, photo, {dither ? builder::Dither::diffusion : builder::Dither::none});
      // The payload takes the colour numbers (planar_payload refuses others).
      const auto parts = builder::planar_payload(mode, q.pixels, q.colours);
      const auto shown = builder::shown_image(
          q.pixels, builder::shown_colours(mode, parts.header, q.colours.dac_table));
      const auto used = colour_set(shown);
      EXPECT_LE(used.size(), c.most);
      EXPECT_GE(used.size(), std::min<size_t>(c.most, 2));
      if (c.allowed) {
        for (uint32_t u : used) EXPECT_TRUE(c.allowed->count(u)) << std::hex << u;
      }
      // Without dithering better than the picture's mean colour everywhere, far better
      // with 16 colours or more (mode 0Fh's three greys cannot be compared so); dithering
      // trades error per pixel for error over an area.
      if (c.mode != 0x0F) {
        const double mean_error = mse(photo, mean_image(photo));
        EXPECT_LT(mse(photo, shown), (dither ? 1.5 : c.most >= 16 ? 0.5 : 1.0) * mean_error);
      }
      if (dither) {
        const auto plain = builder::quantise(mode, photo, {builder::Dither::none});
        const auto plain_shown = builder::shown_image(
            plain.pixels, builder::shown_colours(mode, parts.header, plain.colours.dac_table));
        EXPECT_NE(plain.pixels.pixels, q.pixels.pixels);
        if (c.most <= 16) {
          const int w = mode.width / 4, h = mode.height / 4;
          EXPECT_LT(mse(builder::resample(photo, w, h), builder::resample(shown, w, h)),
                    mse(builder::resample(photo, w, h), builder::resample(plain_shown, w, h)));
        }
      }
      if (c.same_on_ega) {
        ASSERT_TRUE(q.colours.dac_table);
        EXPECT_EQ(
            builder::shown_image(q.pixels, builder::shown_colours(mode, parts.header, std::nullopt))
                .rgb,
            shown.rgb)
            << "EGA and VGA show different colours";
      }
      if (c.mode == 0x0D || c.mode == 0x0E) {
        for (uint8_t v : q.colours.attribute_palette) EXPECT_EQ(v & ~0x17, 0) << int(v);
      }
      if (!c.allowed) {
        ASSERT_TRUE(q.colours.dac_table && q.colours.registers);
      }
    }
  }
}

// Mode 10h chooses its 16 of the 64: better than the EGA's default 16 colours.
TEST(Quantise, ChoosesSixteenOfTheSixtyFourWell) {
  const auto& mode = *builder::find_planar_mode(0x10);
  const auto photo = fixture::photo_like_image(640, 350, 3);
  const auto q = builder::quantise(mode, photo, {builder::Dither::none});
  const auto parts = builder::planar_payload(mode, q.pixels, q.colours);
  const auto shown =
      builder::shown_image(q.pixels, builder::shown_colours(mode, parts.header, std::nullopt));

  builder::RgbImage defaults(640, 350);
  const uint8_t standard[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  for (size_t i = 0; i < photo.rgb.size() / 3; ++i) {
    const Rgb8 p{photo.rgb[3 * i], photo.rgb[3 * i + 1], photo.rgb[3 * i + 2]};
    Rgb8 best{};
    int best_d = 1 << 30;
    for (uint8_t v : standard) {
      const Rgb8 e = emupc::kEga64[v];
      const int d =
          (p.r - e.r) * (p.r - e.r) + (p.g - e.g) * (p.g - e.g) + (p.b - e.b) * (p.b - e.b);
      if (d < best_d) best_d = d, best = e;
    }
    defaults.rgb[3 * i] = best.r;
    defaults.rgb[3 * i + 1] = best.g;
    defaults.rgb[3 * i + 2] = best.b;
  }
  EXPECT_LT(mse(photo, shown), 0.8 * mse(photo, defaults));
}

// An image whose colours the mode can show keeps them exactly; dithering then changes
// nothing.
TEST(Quantise, KeepsColoursTheModeCanShow) {
  const auto& mode = *builder::find_planar_mode(0x12);
  auto img = builder::RgbImage(640, 480);
  // Exact means that the 8-bit value is what a 6-bit one widens to: 41h comes from 16 (64 + 1),
  // 82h from 32 (128 + 2), C3h from 48 (192 + 3) and 55h from 21 (84 + 1). Other values would come
  // back slightly changed and fail the comparison.
  const Rgb8 a{0x41, 0x82, 0xC3}, b{0xFF, 0x00, 0x55};  // both exact at 6 bits
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // b takes one step in five, three pixels wide, and moves along from line to line, so both
      // colours stand next to each other all over the picture.
      const Rgb8 c = (x / 3 + y) % 5 ? a : b;
      img.at(x, y)[0] = c.r;
      img.at(x, y)[1] = c.g;
      img.at(x, y)[2] = c.b;
    }
  for (bool dither : {false, true}) {
    const auto q =
        builder::quantise(mode, img, {dither ? builder::Dither::diffusion : builder::Dither::none});
    const auto parts = builder::planar_payload(mode, q.pixels, q.colours);
    EXPECT_EQ(builder::shown_image(q.pixels,
                                   builder::shown_colours(mode, parts.header, q.colours.dac_table))
                  .rgb,
              img.rgb);
    // The palette lists just the two colours used and is not filled up to 16. As neither has an
    // error, diffusion has nothing to pass on.
    EXPECT_EQ(q.palette.size(), 2u);
  }
  EXPECT_THROW(builder::quantise(mode, builder::RgbImage(640, 479), {}), std::invalid_argument);
}

// extract's decoder on whole files: what it takes, what it refuses and why.
TEST(ExtractPicture, DecodesWhatItCanAndSaysWhyNot) {
  const auto& m12 = *builder::find_planar_mode(0x12);
  const auto pixels = fixture::pixels_for_mode(m12, true);
  const auto parts = fixture::shipped_style_parts(0x12, pixels);
  const auto payload = builder::assemble_payload(parts);
  const auto colours = builder::shown_colours(m12, parts.header, parts.dac_table);

  // Ours, the reference layout, and one with a wrong page count (condition 1) all decode.
  auto wrong_pages = builder::wrap_payload(payload);
  wrong_pages[4] ^= 1;
  for (const auto& file :
       {builder::wrap_payload(payload), fixture::reference_layout_file(payload), wrong_pages}) {
    const auto got = builder::extract_picture(file, builder::inspect(file));
    EXPECT_EQ(got.mode, &m12);
    EXPECT_EQ(got.pixels.pixels, pixels.pixels);
    EXPECT_EQ(got.shown.rgb, builder::shown_image(pixels, colours).rgb);
  }

  const auto refused = [](const std::vector<uint8_t>& file) -> std::string {
    try {
      builder::extract_picture(file, builder::inspect(file));
    } catch (const builder::ExtractError& e) {
      return e.what();
    }
    return "(decoded)";
  };
  auto damaged = parts;
  damaged.streams[2].pop_back();
  builder::settle_layout_fields(damaged);
  EXPECT_NE(refused(builder::wrap_payload(builder::assemble_payload(damaged))).find("damaged"),
            std::string::npos);

  // Cut short inside the last stream: what decodes, and from where plane 3 stops, the
  // pixels without its bit.
  auto full = builder::wrap_payload(payload);
  full.resize(full.size() - 100);
  const auto cut = builder::extract_picture(full, builder::inspect(full));
  ASSERT_TRUE(cut.incomplete);
  EXPECT_NE(cut.incomplete->find("decoding stops in the stream of plane 3"), std::string::npos)
      << *cut.incomplete;
  size_t first_lost = pixels.pixels.size();
  for (size_t i = 0; i < pixels.pixels.size(); ++i) {
    if (cut.pixels.pixels[i] == pixels.pixels[i]) continue;
    first_lost = std::min(first_lost, i);
    EXPECT_EQ(cut.pixels.pixels[i], pixels.pixels[i] & 0x07) << "pixel " << i;
  }
  EXPECT_LT(first_lost, pixels.pixels.size()) << "the cut lost nothing";
  for (size_t i = first_lost; i < pixels.pixels.size(); ++i)
    ASSERT_EQ(cut.pixels.pixels[i] & 0x08, 0) << "plane 3 decoded again at pixel " << i;

  builder::PayloadParts line;
  line.header.plane_byte_count = format::line_coded_mark;
  line.streams = {{1, 2, 3}};
  EXPECT_NE(refused(builder::wrap_payload(builder::assemble_payload(line))).find("line-coded"),
            std::string::npos);

  auto odd = fixture::planar_parts(0x06, 100, false);
  EXPECT_NE(refused(builder::wrap_payload(builder::assemble_payload(odd))).find("mode 06h"),
            std::string::npos);

  // Mode 13h without a register block: a VGA would decode four streams.
  const auto& m13 = *builder::find_planar_mode(0x13);
  builder::PictureColours c13;
  c13.dac_table = builder::ega_colours_dac_table();
  c13.registers = builder::RegisterBlock{};
  c13.registers->memory_mode = 0x0E;
  auto chained = builder::planar_payload(m13, fixture::pixels_for_mode(m13), c13);
  EXPECT_EQ(refused(builder::wrap_payload(builder::assemble_payload(chained))), "(decoded)");
  chained.dac_table.reset();
  chained.registers.reset();
  builder::settle_layout_fields(chained);
  EXPECT_NE(refused(builder::wrap_payload(builder::assemble_payload(chained))).find("chain 4"),
            std::string::npos);

  std::vector<uint8_t> not_exe(5000, 0x90);
  EXPECT_NE(refused(not_exe).find("payload"), std::string::npos);
}

}  // namespace

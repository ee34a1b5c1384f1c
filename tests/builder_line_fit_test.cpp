// Fitting a 256-colour line-coded picture into fewer stream bytes: what a run costs, the
// longest file a memory limit allows, the colours renumbered for lone pixels, and the
// fit itself at a table of budgets on a small noisy photo-like picture.
#include <gtest/gtest.h>
#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

#include "builder/line_coded.h"
#include "builder/line_fit.h"
#include "builder/quantise.h"
#include "builder/screen_view.h"
#include "builder/viewing_model.h"
#include "tests/support/photo_like.h"

namespace {

using builder::coded_run_bytes;
using builder::line_stream_bytes;

TEST(LineFit, RunBytesAreWhatTheEncoderWrites) {
  struct Case {
    size_t count;
    uint8_t value;
    size_t bytes;
  };
  const Case cases[] = {
      {1, 0x00, 1},   {1, 0xC0, 1},   {1, 0xC1, 2},     {1, 0xFF, 2},  {2, 0x10, 2},
      {63, 0x10, 2},  {64, 0x10, 3},  {64, 0xC1, 4},    {65, 0x10, 4}, {126, 0x10, 4},
      {127, 0xC0, 5}, {127, 0xF0, 6}, {1024, 0x00, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " of " + std::to_string(c.value));
    EXPECT_EQ(coded_run_bytes(c.count, c.value), c.bytes);
    EXPECT_EQ(builder::encode_line(std::vector<uint8_t>(c.count, c.value)).size(), c.bytes);
  }
}

// The longest file a limit allows is the last length the memory count keeps within it.
TEST(LineFit, LongestFileWithinALimit) {
  for (const uint64_t limit : {uint64_t(614400), uint64_t(600000), uint64_t(65536)})
    for (const std::optional<uint16_t> width :
         {std::optional<uint16_t>(), std::optional<uint16_t>(1024), std::optional<uint16_t>(320)}) {
      SCOPED_TRACE(std::to_string(limit) + " bytes, width " + std::to_string(width.value_or(0)));
      const auto longest = builder::longest_file_within(limit, width);
      ASSERT_TRUE(longest);
      EXPECT_LE(builder::dos_memory_needed(*longest, width), limit);
      EXPECT_GT(builder::dos_memory_needed(*longest + 1, width), limit);
    }
  EXPECT_FALSE(builder::longest_file_within(1024, uint16_t(1024)));
}

builder::RgbImage shown(const builder::QuantisedPicture& q) {
  return builder::shown_image(q.pixels, builder::line_coded_colours(q));
}

struct Picture {
  builder::RgbImage screen;
  builder::QuantisedPicture q;
};

// The photo-like picture reduced to 256 colours with the builder's own dithering.
const Picture& noisy_picture() {
  static const Picture picture = [] {
    Picture p;
    p.screen = photo_test::photo_like(160, 96);
    p.q = builder::quantise_line_coded({160, 96, 256}, p.screen, {builder::Dither::viewing});
    return p;
  }();
  return picture;
}

uint64_t encoded_bytes(const builder::IndexedImage& pixels) {
  uint64_t bytes = 0;
  for (int y = 0; y < pixels.height; ++y)
    bytes +=
        builder::encode_line(std::span(pixels.pixels)
                                 .subspan(size_t(y) * size_t(pixels.width), size_t(pixels.width)))
            .size();
  return bytes;
}

// Renumbering the colours changes neither the picture shown nor colour 0, and codes
// lone pixels in one byte where the numbering put them above C0h.
TEST(LineFit, NumberingForLonePixels) {
  builder::QuantisedPicture q = noisy_picture().q;
  const uint64_t before = line_stream_bytes(q.pixels);
  EXPECT_EQ(before, encoded_bytes(q.pixels));
  const builder::Rgb8 colour_0 = builder::line_coded_colours(q)[0];
  builder::number_colours_for_lines(q);
  EXPECT_TRUE(shown(q).rgb == shown(noisy_picture().q).rgb);
  EXPECT_EQ(builder::line_coded_colours(q)[0], colour_0);
  EXPECT_LE(line_stream_bytes(q.pixels), before);

  // Lone pixels alternating between two colours numbered F0h and F1h: two bytes each,
  // then one.
  builder::QuantisedPicture alone;
  alone.pixels = {64, 2, std::vector<uint8_t>(128)};
  for (size_t i = 0; i < 128; ++i) alone.pixels.pixels[i] = uint8_t(0xF0 + i % 2);
  alone.colours.dac_table = builder::DacTable{};
  for (unsigned n = 0; n < 256; ++n)
    for (unsigned c = 0; c < 3; ++c) (*alone.colours.dac_table)[3 * n + c] = uint8_t(n / 4);
  alone.palette.assign(256, {});
  const auto alone_shown = shown(alone);
  EXPECT_EQ(line_stream_bytes(alone.pixels), 256u);
  builder::number_colours_for_lines(alone);
  EXPECT_EQ(line_stream_bytes(alone.pixels), 128u);
  EXPECT_TRUE(shown(alone).rgb == alone_shown.rgb);
}

double viewed_db(const builder::RgbImage& screen, const builder::QuantisedPicture& q) {
  return builder::viewed_psnr(screen, shown(q));
}

// The same picture cut to a budget by a blind rule: every three pixels of a line take
// the middle one's colour, two bytes for three pixels.
builder::QuantisedPicture triples(const builder::QuantisedPicture& q) {
  builder::QuantisedPicture t = q;
  const int w = t.pixels.width;
  for (int y = 0; y < t.pixels.height; ++y)
    for (int x = 0; x + 2 < w; x += 3) {
      uint8_t* p = &t.pixels.pixels[size_t(y) * size_t(w) + size_t(x)];
      p[0] = p[2] = p[1];
    }
  return t;
}

// The fit at budgets from what the picture takes down to one run a line: it reaches the
// budget, the streams it reports are the encoder's, the loss stays within what each
// budget allows, and the picture is better than the blind cut of the same size.
TEST(LineFit, FitsATableOfBudgets) {
  const Picture& p = noisy_picture();
  const uint64_t unbounded = line_stream_bytes(p.q.pixels);
  const uint64_t coarsest = uint64_t(p.q.pixels.height) * coded_run_bytes(160, 0);
  const double unbounded_db = viewed_db(p.screen, p.q);
  const builder::QuantisedPicture blind = triples(p.q);
  const uint64_t blind_bytes = line_stream_bytes(blind.pixels);
  struct Case {
    const char* name;
    uint64_t budget;
    double most_db;  // below the unbounded picture
  };
  const Case cases[] = {
      {"the picture's own size", unbounded, 0.0}, {"nine tenths", unbounded * 9 / 10, 1.0},
      {"three quarters", unbounded * 3 / 4, 2.5}, {"as the blind cut", blind_bytes, 5.5},
      {"one run a line", coarsest, 40.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    builder::QuantisedPicture q = p.q;
    const auto bytes = builder::fit_line_streams(p.screen, q, c.budget);
    ASSERT_TRUE(bytes);
    EXPECT_LE(*bytes, c.budget);
    EXPECT_EQ(*bytes, encoded_bytes(q.pixels));
    const double below = unbounded_db - viewed_db(p.screen, q);
    EXPECT_LE(below, c.most_db + 1e-9);
    if (c.budget == blind_bytes) {
      EXPECT_GT(viewed_db(p.screen, q), viewed_db(p.screen, blind) + 1);
    }
  }
}

TEST(LineFit, BelowOneRunALineIsRefused) {
  const Picture& p = noisy_picture();
  builder::QuantisedPicture q = p.q;
  const uint64_t coarsest = uint64_t(q.pixels.height) * coded_run_bytes(160, 0);
  EXPECT_FALSE(builder::fit_line_streams(p.screen, q, coarsest - 1));
  EXPECT_TRUE(q.pixels.pixels == p.q.pixels.pixels);
  EXPECT_TRUE(q.colours.dac_table == p.q.colours.dac_table);
}

// Lines are fitted in bands side by side: the result is the same on one thread as on
// several.
TEST(LineFit, SameOnAnyNumberOfThreads) {
  const Picture& p = noisy_picture();
  const uint64_t budget = line_stream_bytes(p.q.pixels) * 7 / 10;
  std::vector<std::vector<uint8_t>> results;
  for (const int threads : {1, 3}) {
    omp_set_num_threads(threads);
    builder::QuantisedPicture q = p.q;
    ASSERT_TRUE(builder::fit_line_streams(p.screen, q, budget));
    results.push_back(q.pixels.pixels);
  }
  omp_set_num_threads(omp_get_num_procs());
  EXPECT_TRUE(results[0] == results[1]);
}

}  // namespace

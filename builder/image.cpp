/*
 * Converts PNG data in memory to and from packed RGB through libpng's simplified interface, and
 * fits pictures to a screen whose pixels need not be square. PNG failures surface as ImageError
 * with a readable reason. Scaling computes filter weights for each axis, then applies them to rows
 * and columns in turn; fit_to_screen combines that scaling with centring or cutting, in an order
 * that depends on the fit.
 */
#include "builder/image.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace builder {

namespace {

// The first eight bytes of every PNG file.
constexpr uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Signature, then the header chunk: length, type "IHDR", 13 bytes of data, CRC.
constexpr size_t header_chunk_end = 8 + 4 + 4 + 13 + 4;

// PNG stores its numbers high byte first. The caller must have checked that four bytes exist at
// `at`.
uint32_t be32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 |
         uint32_t(b[at + 3]);
}

// Why the PNG reader could not begin: what is wrong with the file, in the reader's
// words, with the PNG library's own detail behind it where it adds something.
std::string begin_fault(std::span<const uint8_t> file, const std::string& detail) {
  // The order matters: each length test guards the reads after it. Only once 33 bytes are known to
  // be there are the chunk type at 12, the width at 16 and the height at 20 looked at.
  if (file.empty()) return "the file is empty, not a PNG image";
  if (file.size() < sizeof png_signature ||
      !std::equal(std::begin(png_signature), std::end(png_signature), file.begin()))
    return "not a PNG image: it does not begin with the 8-byte PNG signature";
  if (file.size() < header_chunk_end)
    return "the PNG image is cut short: the file ends after " + std::to_string(file.size()) +
           " bytes, inside its header chunk";
  if (!std::equal(file.begin() + 12, file.begin() + 16, "IHDR"))
    return "the PNG image does not begin with its header chunk (IHDR)";
  const uint32_t width = be32(file, 16), height = be32(file, 20);
  if (width == 0 || height == 0)
    return "the PNG image's header gives it " + std::to_string(width) + "x" +
           std::to_string(height) + " pixels: an image without pixels";
  return "the PNG image is damaged before its pixel data (" + detail + ")";
}

}  // namespace

RgbImage read_png(std::span<const uint8_t> file) {
  png_image png;
  // libpng requires the structure to be zeroed and its version set before the first call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, file.data(), file.size())) {
    const std::string detail = png.message;
    png_image_free(&png);
    throw ImageError(begin_fault(file, detail));
  }
  // Multiplied in 64 bits because 65536x65536 would wrap to 0 in 32. The limit is tested before
  // the pixel buffer is allocated, so an oversized header costs no memory.
  const uint64_t pixels = uint64_t(png.width) * png.height;
  if (pixels > max_image_pixels || pixels == 0) {
    const std::string size = std::to_string(png.width) + "x" + std::to_string(png.height);
    png_image_free(&png);
    if (pixels == 0) throw ImageError("the PNG image is " + size + " pixels: it has none");
    throw ImageError("the PNG image is " + size + ", " + std::to_string(pixels) +
                     " pixels, more than the " + std::to_string(max_image_pixels) +
                     " pixels an image may have here");
  }
  // Asking for RGB without alpha makes libpng blend transparent pixels onto the background given
  // below, here black. The row stride of 0 means rows packed without padding, as img.rgb holds
  // them.
  png.format = PNG_FORMAT_RGB;
  RgbImage img(int(png.width), int(png.height));
  const png_color black = {0, 0, 0};
  if (!png_image_finish_read(&png, &black, img.rgb.data(), 0, nullptr)) {
    const std::string detail = png.message;
    png_image_free(&png);
    throw ImageError("the PNG image's pixel data is damaged or cut short (" + detail + ")");
  }
  // No png_image_free here: a finished read has already released libpng's state.
  return img;
}

std::vector<uint8_t> write_png(const RgbImage& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(image.width);
  png.height = png_uint_32(image.height);
  png.format = PNG_FORMAT_RGB;
  // The first call, without a buffer, only finds the size needed; the second writes the data and
  // sets `size` to the bytes really used.
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgb.data(), 0, nullptr))
    throw ImageError(std::string("cannot code the PNG image: ") + png.message);
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.rgb.data(), 0, nullptr))
    throw ImageError(std::string("cannot code the PNG image: ") + png.message);
  out.resize(size);
  return out;
}

namespace {

// Source pixels and their weights for each destination pixel along one axis.
struct Taps {
  std::vector<int> first;
  std::vector<std::vector<float>> weights;
};

Taps taps_for(int from, int to) {
  Taps t;
  const double scale = double(from) / double(to);
  const double support = std::max(1.0, scale);
  for (int d = 0; d < to; ++d) {
    const double centre = (d + 0.5) * scale - 0.5;
    // The small offsets leave out pixels exactly at the filter's reach, whose weight would be 0.
    // An axis that keeps its size thus gets a single tap of weight 1 per pixel.
    const int lo = std::max(0, int(std::ceil(centre - support + 1e-9)));
    const int hi = std::min(from - 1, int(std::floor(centre + support - 1e-9)));
    std::vector<float> w;
    double sum = 0;
    for (int s = lo; s <= hi; ++s) {
      const double v = std::max(0.0, 1.0 - std::abs(s - centre) / support);
      w.push_back(float(v));
      sum += v;
    }
    if (sum <= 0) {  // only at the very edge: take the nearest pixel
      const int nearest = std::clamp(int(std::lround(centre)), 0, from - 1);
      t.first.push_back(nearest);
      t.weights.push_back({1.0f});
      continue;
    }
    // Makes the weights add up to 1, so flat areas keep their brightness even where the image edge
    // cuts the filter off.
    for (auto& v : w) v = float(v / sum);
    t.first.push_back(lo);
    t.weights.push_back(std::move(w));
  }
  return t;
}

}  // namespace

RgbImage resample(const RgbImage& image, int width, int height) {
  if (width == image.width && height == image.height) return image;
  const Taps tx = taps_for(image.width, width), ty = taps_for(image.height, height);
  // Rows first, into floats, then columns.
  std::vector<float> rows(size_t(width) * size_t(image.height) * 3);
  // This pass gives rows of the new width but still the old height. They stay floats so that
  // rounding happens once, after the column pass.
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < width; ++x) {
      float acc[3] = {0, 0, 0};
      for (size_t i = 0; i < tx.weights[size_t(x)].size(); ++i) {
        const uint8_t* p = image.at(tx.first[size_t(x)] + int(i), y);
        for (int c = 0; c < 3; ++c) acc[c] += tx.weights[size_t(x)][i] * p[c];
      }
      for (int c = 0; c < 3; ++c)
        rows[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)] = acc[c];
    }
  RgbImage out(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      float acc[3] = {0, 0, 0};
      for (size_t i = 0; i < ty.weights[size_t(y)].size(); ++i) {
        const size_t sy = size_t(ty.first[size_t(y)]) + i;
        for (int c = 0; c < 3; ++c)
          acc[c] +=
              ty.weights[size_t(y)][i] * rows[(sy * size_t(width) + size_t(x)) * 3 + size_t(c)];
      }
      for (int c = 0; c < 3; ++c)
        out.at(x, y)[c] = uint8_t(std::clamp(std::lround(acc[c]), 0L, 255L));
    }
  return out;
}

namespace {

// Copies `src` centred onto a black screen, cutting what lies outside.
RgbImage centred(const RgbImage& src, int width, int height) {
  RgbImage out(width, height);
  // The offsets are negative when the source is larger: 640 columns onto 320 give dx = -160, so
  // source columns 160 to 479 are kept. An odd difference leaves the extra column or row on the
  // right or bottom.
  const int dx = (width - src.width) / 2, dy = (height - src.height) / 2;
  for (int y = 0; y < height; ++y) {
    const int sy = y - dy;
    if (sy < 0 || sy >= src.height) continue;
    for (int x = 0; x < width; ++x) {
      const int sx = x - dx;
      if (sx < 0 || sx >= src.width) continue;
      std::copy_n(src.at(sx, sy), 3, out.at(x, y));
    }
  }
  return out;
}

}  // namespace

RgbImage fit_to_screen(const RgbImage& image, int width, int height, Fit fit) {
  // An image of exactly the screen's size is passed through pixel for pixel, with no correction
  // for pixel shape; any other size is handled as Fit::fit.
  if (fit == Fit::automatic) {
    if (image.width == width && image.height == height) return image;
    fit = Fit::fit;
  }
  if (fit == Fit::stretch) return resample(image, width, height);
  if (fit == Fit::crop) return centred(image, width, height);
  // A screen pixel is `aspect` times as wide as it is high on a 4:3 screen.
  const double aspect = (4.0 / 3.0) * height / width;
  // On 640x350 `aspect` is about 0.729, on 640x480 it is 1. Both scales are in screen lines per
  // image pixel, so they can be compared directly.
  const double kx = width * aspect / image.width;  // screen lines per image pixel, by width
  const double ky = double(height) / image.height;
  if (fit == Fit::fill) {
    // The part of the image that covers the screen, cut out first, then scaled.
    const double k = std::max(kx, ky);
    // For a 600x600 image on 640x350, k is 0.778 and the cut is 600x450, a 4:3 piece, which then
    // fills the screen undistorted.
    const int w = std::clamp(int(std::lround(width * aspect / k)), 1, image.width);
    const int h = std::clamp(int(std::lround(height / k)), 1, image.height);
    return resample(centred(image, w, h), width, height);
  }
  // The smaller scale keeps the whole image visible. A 600x600 image on 640x350 gets k = 0.583 and
  // becomes 480x350, with 80 black columns on each side. The lower clamp keeps very thin images at
  // least one pixel thick.
  const double k = std::min(kx, ky);
  const int w = std::clamp(int(std::lround(image.width * k / aspect)), 1, width);
  const int h = std::clamp(int(std::lround(image.height * k)), 1, height);
  return centred(resample(image, w, h), width, height);
}

}  // namespace builder

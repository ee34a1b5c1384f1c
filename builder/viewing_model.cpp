/*
 * Measures how far two images differ, either value by value or after both have been blurred.
 * viewed() runs the kernel along the rows and then down the columns, and both comparisons sum
 * squared differences and hand them to psnr_of().
 */
#include "builder/viewing_model.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace builder {

namespace {

double psnr_of(double sum_sq, size_t values) {
  // No error would mean a division by zero. An error of 1 in every value gives 10 * log10(65025),
  // about 48.1 dB.
  if (sum_sq <= 0) return 99.0;
  return std::min(99.0, 10 * std::log10(255.0 * 255.0 * double(values) / sum_sq));
}

void check_same_size(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height)
    throw std::invalid_argument("images of different sizes");
}

}  // namespace

std::vector<float> viewing_kernel() {
  std::vector<float> k(2 * viewing_radius + 1);
  double sum = 0;
  for (int d = -viewing_radius; d <= viewing_radius; ++d)
    sum += std::exp(-d * d / (2 * viewing_sigma * viewing_sigma));
  // Dividing by the sum makes the taps add up to 1, so a flat area keeps its value; the centre tap
  // is about 1 / 2.506 = 0.399.
  for (int d = -viewing_radius; d <= viewing_radius; ++d)
    k[size_t(d + viewing_radius)] =
        float(std::exp(-d * d / (2 * viewing_sigma * viewing_sigma)) / sum);
  return k;
}

std::vector<float> viewed(const RgbImage& image) {
  const int w = image.width, h = image.height;
  const std::vector<float> k = viewing_kernel();
  std::vector<float> rows(size_t(w) * size_t(h) * 3), out(rows.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        float s = 0;
        // At x = 0 the taps -3 to 0 all read the first pixel.
        for (int d = -viewing_radius; d <= viewing_radius; ++d)
          s += k[size_t(d + viewing_radius)] * image.at(std::clamp(x + d, 0, w - 1), y)[c];
        rows[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)] = s;
      }
  // The second pass reads the finished rows and writes elsewhere, so no blurred result feeds back
  // into its neighbours.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        float s = 0;
        for (int d = -viewing_radius; d <= viewing_radius; ++d)
          s += k[size_t(d + viewing_radius)] *
               rows[(size_t(std::clamp(y + d, 0, h - 1)) * size_t(w) + size_t(x)) * 3 + size_t(c)];
        out[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)] = s;
      }
  return out;
}

double psnr(const RgbImage& a, const RgbImage& b) {
  check_same_size(a, b);
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    const double d = double(a.rgb[i]) - double(b.rgb[i]);
    sum += d * d;
  }
  return psnr_of(sum, a.rgb.size());
}

double viewed_psnr(const RgbImage& a, const RgbImage& b) {
  check_same_size(a, b);
  const std::vector<float> va = viewed(a), vb = viewed(b);
  double sum = 0;
  for (size_t i = 0; i < va.size(); ++i) {
    const double d = double(va[i]) - double(vb[i]);
    sum += d * d;
  }
  return psnr_of(sum, va.size());
}

}  // namespace builder

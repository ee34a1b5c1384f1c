/*
 * Measures how far two pictures differ, both directly and after a blur, and builds the kernel for
 * a weighted mix of the two errors. The blur and the error kernel start from the same normalised
 * taps, so a change to the viewing constants reaches both. Borders differ: the blur repeats the
 * edge pixels, while spreading an error field counts everything outside as zero.
 */
#include "builder/viewing_model.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace builder {

namespace {

// An error of 1 in every value gives 10 log10(65025), about 48.1 dB. Zero error returns early,
// which avoids the division by zero, and tiny errors are capped at the same 99.
double psnr_of(double sum_sq, size_t values) {
  if (sum_sq <= 0) return 99.0;
  return std::min(99.0, 10 * std::log10(255.0 * 255.0 * double(values) / sum_sq));
}

// The callers index both images by the first one's length, so this must come before their loops.
void check_same_size(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height)
    throw std::invalid_argument("images of different sizes");
}

}  // namespace

// The first pass adds up the weights and the second divides by the sum, so the seven taps total 1
// and a flat area keeps its value. The centre tap comes to about 0.399, the outermost to 0.0044.
std::vector<float> viewing_kernel() {
  std::vector<float> k(2 * viewing_radius + 1);
  double sum = 0;
  for (int d = -viewing_radius; d <= viewing_radius; ++d)
    sum += std::exp(-d * d / (2 * viewing_sigma * viewing_sigma));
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
        // At x = 0 the offsets -3 to 0 all read column 0, so the weights still total 1 at the
        // border.
        for (int d = -viewing_radius; d <= viewing_radius; ++d)
          s += k[size_t(d + viewing_radius)] * image.at(std::clamp(x + d, 0, w - 1), y)[c];
        rows[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)] = s;
      }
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

namespace {

// w, as a share of the centre of G*G.
constexpr float plain_weight = 0.5f;

}  // namespace

ViewingErrorKernel viewing_error_kernel() {
  const std::vector<float> g = viewing_kernel();
  const int n = int(g.size());
  std::vector<float> full(size_t(2 * n - 1), 0.0f);
  // Seven taps give 13 sums, with offset 0 at index 6. Summing by i - j equals a convolution here
  // because the taps are symmetric.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) full[size_t(i - j + n - 1)] += g[size_t(i)] * g[size_t(j)];
  const float centre = full[size_t(n - 1)];
  // The radius grows while the next tap reaches 0.2% of the centre. Offset 4 has about 1.8% and
  // offset 5 about 0.17%, so it stops at 4, giving nine taps.
  ViewingErrorKernel k;
  while (k.radius + 1 < n && full[size_t(n - 1 + k.radius + 1)] >= 0.002f * centre) ++k.radius;
  // G is symmetric and so is G*G; its taps are taken from one side, so that the two
  // halves agree to the last bit and a pair of pixels weighs the same either way round.
  for (int d = -k.radius; d <= k.radius; ++d) k.taps.push_back(full[size_t(n - 1 + std::abs(d))]);
  k.plain = plain_weight * centre * centre;
  return k;
}

std::vector<float> ViewingErrorKernel::spread(const std::vector<float>& v, int w, int h,
                                              int threads) const {
  const auto at = [w](int x, int y) { return (size_t(y) * size_t(w) + size_t(x)) * 3; };
  std::vector<float> rows(v.size(), 0.0f), out(v.size(), 0.0f);
#pragma omp parallel for schedule(static) num_threads(threads)
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float s[3] = {0, 0, 0};
      // Clipping the offsets leaves out pixels beyond the edges, which is the same as counting
      // them as zero.
      for (int d = std::max(-radius, -x); d <= std::min(radius, w - 1 - x); ++d) {
        const float* p = &v[at(x + d, y)];
        for (int c = 0; c < 3; ++c) s[c] += gg(d) * p[c];
      }
      std::copy_n(s, 3, &rows[at(x, y)]);
    }
#pragma omp parallel for schedule(static) num_threads(threads)
  // Needs every row of the first pass, which the end of the first parallel loop waits for. Each
  // pixel is summed within one iteration and written only there, so the thread count cannot change
  // the result.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float s[3] = {0, 0, 0};
      for (int d = std::max(-radius, -y); d <= std::min(radius, h - 1 - y); ++d) {
        const float* p = &rows[at(x, y + d)];
        for (int c = 0; c < 3; ++c) s[c] += gg(d) * p[c];
      }
      for (int c = 0; c < 3; ++c)
        out[at(x, y) + size_t(c)] = s[c] + plain * v[at(x, y) + size_t(c)];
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

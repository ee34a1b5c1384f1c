#include "builder/dither.h"

#include <omp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>

#include "builder/viewing_model.h"

namespace builder {

namespace {

struct Colour {
  float r, g, b;
};

Colour colour_of(Rgb8 c) { return {float(c.r), float(c.g), float(c.b)}; }

float distance2(const Colour& a, const Colour& b) {
  const float dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// The nearest palette colour to a point of RGB space. Large palettes are searched in
// the order of their colours' projection on the grey axis: the difference of two
// projections is never more than the distance of the colours, so the search stops
// where it passes the best distance found.
class NearestColour {
 public:
  explicit NearestColour(const std::vector<Rgb8>& palette) {
    if (palette.empty() || palette.size() > 256)
      throw std::invalid_argument("a palette of 1 to 256 colours");
    for (Rgb8 c : palette) colours_.push_back(colour_of(c));
    order_.resize(palette.size());
    std::iota(order_.begin(), order_.end(), uint8_t(0));
    std::sort(order_.begin(), order_.end(),
              [&](uint8_t a, uint8_t b) { return project(colours_[a]) < project(colours_[b]); });
    for (uint8_t i : order_) sorted_.push_back(project(colours_[i]));
  }

  // `hint`: a colour likely near, which bounds the search from the start.
  uint8_t operator()(const Colour& t, int hint = -1) const {
    if (colours_.size() <= 32) {
      uint8_t best = 0;
      float best_d = distance2(colours_[0], t);
      for (size_t i = 1; i < colours_.size(); ++i)
        if (const float d = distance2(colours_[i], t); d < best_d) best_d = d, best = uint8_t(i);
      return best;
    }
    const float p = project(t);
    const size_t start =
        size_t(std::lower_bound(sorted_.begin(), sorted_.end(), p) - sorted_.begin());
    float best_d = std::numeric_limits<float>::max();
    uint8_t best = 0;
    if (hint >= 0) best_d = distance2(colours_[size_t(hint)], t), best = uint8_t(hint);
    size_t up = start, down = start;
    while (up < sorted_.size() || down > 0) {
      if (up < sorted_.size()) {
        const float gap = sorted_[up] - p;
        if (gap * gap >= best_d) {
          up = sorted_.size();
        } else {
          if (const float d = distance2(colours_[order_[up]], t); d < best_d)
            best_d = d, best = order_[up];
          ++up;
        }
      }
      if (down > 0) {
        const float gap = p - sorted_[down - 1];
        if (gap * gap >= best_d) {
          down = 0;
        } else {
          --down;
          if (const float d = distance2(colours_[order_[down]], t); d < best_d)
            best_d = d, best = order_[down];
        }
      }
    }
    return best;
  }

 private:
  static float project(const Colour& c) { return (c.r + c.g + c.b) * 0.57735027f; }

  std::vector<Colour> colours_;
  std::vector<uint8_t> order_;
  std::vector<float> sorted_;
};

// --- The blurred error and its change with one pixel -----------------------------
//
// The error is the viewing model's (builder/viewing_model.h): E = sum e . (K*e) with e
// the difference of the picture and the image and K = G*G + w delta. Changing pixel m
// by the colour difference a changes E by k0 |a|^2 + 2 a . c(m),  where c = K*e and k0
// the centre of K. The best colour for m is therefore the one nearest to its present
// colour minus c(m)/k0, and after a change c moves by a times K around m.

class ViewedError {
 public:
  ViewedError(const RgbImage& image)
      : w_(image.width), h_(image.height), kernel_(viewing_error_kernel()) {
    radius_ = kernel_.radius;
    gg_ = kernel_.taps;
    plain_ = kernel_.plain;
    g0_ = kernel_.centre();
    source_.resize(image.rgb.size());
    for (size_t i = 0; i < image.rgb.size(); ++i) source_[i] = float(image.rgb[i]);
  }

  float g0() const { return g0_; }
  int radius() const { return radius_; }
  float gg(int d) const { return gg_[size_t(d + radius_)]; }

  // K*v for an image-sized field of three channels, black beyond the edges.
  std::vector<float> spread(const std::vector<float>& v) const {
    return kernel_.spread(v, w_, h_, worker_threads());
  }

  // c = (G*G)*(picture - image) afresh.
  void reset(const std::vector<Colour>& palette, const std::vector<uint8_t>& index) {
    std::vector<float> e(source_.size());
    for (size_t i = 0; i < index.size(); ++i) {
      const Colour& p = palette[index[i]];
      e[3 * i] = p.r - source_[3 * i];
      e[3 * i + 1] = p.g - source_[3 * i + 1];
      e[3 * i + 2] = p.b - source_[3 * i + 2];
    }
    c_ = spread(e);
  }

  // One pass over the pixels, each taking the colour that lowers the error most, the
  // rows in alternate directions; returns the number of pixels changed. `keeps[j]`: the
  // squared distance from colour j within which every point is nearer to j than to any
  // other colour, so that a pixel whose wanted move stays inside it needs no search.
  //
  // A change reaches `radius` rows up and down, so bands of more than twice as many rows
  // do not meet when every other one is refined: the even bands go on the threads
  // together, then the odd ones. Each band runs top down, and the picture is the same
  // whatever the number of threads.
  size_t pass(const std::vector<Colour>& palette, const NearestColour& nearest,
              const std::vector<float>& keeps, std::vector<uint8_t>& index, bool backwards) {
    if (band_rows <= 2 * radius_) throw std::logic_error("bands narrower than the blur");
    const int bands = (h_ + band_rows - 1) / band_rows;
    size_t changed = 0;
    for (int parity = 0; parity < 2; ++parity) {
#pragma omp parallel for schedule(dynamic) reduction(+ : changed) num_threads(worker_threads())
      for (int band = parity; band < bands; band += 2)
        changed += pass_rows(palette, nearest, keeps, index, backwards, band * band_rows,
                             std::min(h_, (band + 1) * band_rows));
    }
    return changed;
  }

  size_t pass_rows(const std::vector<Colour>& palette, const NearestColour& nearest,
                   const std::vector<float>& keeps, std::vector<uint8_t>& index, bool backwards,
                   int top, int bottom) {
    size_t changed = 0;
    const float inv = 1.0f / g0_;
    for (int y = top; y < bottom; ++y) {
      const bool left = (y % 2 == 1) != backwards;
      for (int k = 0; k < w_; ++k) {
        const int x = left ? w_ - 1 - k : k;
        const size_t i = size_t(y) * size_t(w_) + size_t(x);
        const float* c = &c_[3 * i];
        const float move[3] = {c[0] * inv, c[1] * inv, c[2] * inv};
        if (move[0] * move[0] + move[1] * move[1] + move[2] * move[2] < keeps[index[i]]) continue;
        const Colour& now = palette[index[i]];
        const uint8_t best = nearest({now.r - move[0], now.g - move[1], now.b - move[2]}, index[i]);
        if (best == index[i]) continue;
        const Colour& to = palette[best];
        const float a[3] = {to.r - now.r, to.g - now.g, to.b - now.b};
        const float gain = g0_ * (a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) +
                           2 * (a[0] * c[0] + a[1] * c[1] + a[2] * c[2]);
        if (gain >= -1e-3f) continue;
        index[i] = best;
        ++changed;
        add_change(x, y, a);
      }
    }
    return changed;
  }

  // For the colour numbers held, the blurred error as a function of the palette:
  // E(P) = sum over channels of P'AP - 2 b'P + constant, A[j][k] the overlap of the
  // blurred areas of colours j and k, b[j] that of colour j's blurred area with the
  // blurred image.
  //
  // A pair of pixels d apart adds the weight (G*G)(d) to A at their two colours, and the
  // same to the transposed entry for the pair the other way round: A is counted over
  // half the neighbourhood, in pairs of colours per weight (whole numbers, the same in
  // any order and on any number of threads), then multiplied out.
  void quadratic(const std::vector<uint8_t>& index, size_t colours, std::vector<double>& A,
                 std::vector<double>& b) {
    if (ggx_.empty()) ggx_ = spread(source_);
    // The distinct weights gg(|dy|) gg(|dx|) of the half neighbourhood (dy > 0, or dy = 0
    // and dx > 0), with the offsets of each.
    const int r = radius_;
    std::vector<float> weight;
    std::vector<std::pair<int, int>> offsets;  // (dx, dy)
    std::vector<uint32_t> kind;
    for (int dy = 0; dy <= r; ++dy)
      for (int dx = dy == 0 ? 1 : -r; dx <= r; ++dx) {
        const float wv = gg(dy) * gg(dx);
        const auto it = std::find(weight.begin(), weight.end(), wv);
        kind.push_back(uint32_t(it - weight.begin()));
        if (it == weight.end()) weight.push_back(wv);
        offsets.emplace_back(dx, dy);
      }
    const size_t pairs = colours * colours, kinds = weight.size();
    // Each offset's place in the counts and in the colour numbers.
    std::vector<size_t> base;
    std::vector<ptrdiff_t> step;
    for (size_t o = 0; o < offsets.size(); ++o) {
      base.push_back(kind[o] * pairs);
      step.push_back(ptrdiff_t(offsets[o].second) * w_ + offsets[o].first);
    }
    std::vector<uint32_t> count(kinds * pairs, 0);
    std::vector<uint32_t> held(colours, 0);
#pragma omp parallel num_threads(worker_threads())
    {
      std::vector<uint32_t> mine(count.size(), 0), mine_held(colours, 0);
#pragma omp for schedule(static) nowait
      for (int y = 0; y < h_; ++y) {
        const uint8_t* line = &index[size_t(y) * size_t(w_)];
        for (int x = 0; x < w_; ++x) {
          const size_t j = line[x];
          ++mine_held[j];
          uint32_t* row = &mine[j * colours];
          if (y + r < h_ && x >= r && x + r < w_) {
            // Away from the edges every neighbour is there.
            for (size_t o = 0; o < offsets.size(); ++o) ++row[base[o] + line[x + step[o]]];
            continue;
          }
          for (size_t o = 0; o < offsets.size(); ++o) {
            const auto [dx, dy] = offsets[o];
            if (y + dy >= h_ || x + dx < 0 || x + dx >= w_) continue;
            ++row[base[o] + line[x + step[o]]];
          }
        }
      }
#pragma omp critical
      {
        for (size_t k = 0; k < count.size(); ++k) count[k] += mine[k];
        for (size_t k = 0; k < colours; ++k) held[k] += mine_held[k];
      }
    }
    A.assign(pairs, 0.0);
    b.assign(colours * 3, 0.0);
    for (size_t i = 0; i < index.size(); ++i)
      for (int c = 0; c < 3; ++c) b[3 * index[i] + size_t(c)] += ggx_[3 * i + size_t(c)];
    const double centre = double(gg(0) * gg(0));
    for (size_t j = 0; j < colours; ++j) {
      A[j * colours + j] = double(held[j]) * (double(plain_) + centre);
      for (size_t k = 0; k < colours; ++k)
        for (size_t t = 0; t < kinds; ++t)
          A[j * colours + k] +=
              double(count[t * pairs + j * colours + k] + count[t * pairs + k * colours + j]) *
              double(weight[t]);
    }
  }

 private:
  static constexpr int band_rows = 16;

  size_t at(int x, int y) const { return (size_t(y) * size_t(w_) + size_t(x)) * 3; }

  void add_change(int x, int y, const float a[3]) {
    float* m = &c_[at(x, y)];
    for (int c = 0; c < 3; ++c) m[c] += plain_ * a[c];
    for (int dy = std::max(-radius_, -y); dy <= std::min(radius_, h_ - 1 - y); ++dy) {
      const float wy = gg(dy);
      const float ar = a[0] * wy, ag = a[1] * wy, ab = a[2] * wy;
      const int x0 = std::max(-radius_, -x), x1 = std::min(radius_, w_ - 1 - x);
      float* p = &c_[at(x + x0, y + dy)];
      for (int dx = x0; dx <= x1; ++dx, p += 3) {
        const float wx = gg(dx);
        p[0] += ar * wx;
        p[1] += ag * wx;
        p[2] += ab * wx;
      }
    }
  }

  int w_, h_;
  ViewingErrorKernel kernel_;
  int radius_;
  float plain_;
  std::vector<float> gg_;
  float g0_;
  std::vector<float> source_;
  std::vector<float> ggx_;  // (G*G)*image, once it is needed
  std::vector<float> c_;
};

// --- Fitting the palette to the picture ------------------------------------------

double quadratic_value(const std::vector<double>& A, const std::vector<double>& b,
                       const std::vector<Colour>& P) {
  const size_t n = P.size();
  double e = 0;
  for (size_t j = 0; j < n; ++j) {
    const float pj[3] = {P[j].r, P[j].g, P[j].b};
    for (size_t k = 0; k < n; ++k) {
      if (A[j * n + k] == 0) continue;
      e +=
          A[j * n + k] * (double(pj[0]) * P[k].r + double(pj[1]) * P[k].g + double(pj[2]) * P[k].b);
    }
    e -= 2 * (b[3 * j] * pj[0] + b[3 * j + 1] * pj[1] + b[3 * j + 2] * pj[2]);
  }
  return e;
}

// The gradient half: (AP)_j - b_j, per channel.
std::vector<double> half_gradient(const std::vector<double>& A, const std::vector<double>& b,
                                  const std::vector<Colour>& P) {
  const size_t n = P.size();
  std::vector<double> g(3 * n);
  for (size_t j = 0; j < n; ++j) {
    double s[3] = {-b[3 * j], -b[3 * j + 1], -b[3 * j + 2]};
    for (size_t k = 0; k < n; ++k) {
      const double a = A[j * n + k];
      s[0] += a * P[k].r;
      s[1] += a * P[k].g;
      s[2] += a * P[k].b;
    }
    std::copy_n(s, 3, &g[3 * j]);
  }
  return g;
}

// Solves (A + lambda I) X = b + lambda P for the three channels by Cholesky: the
// least-error colours, with colours no pixel holds kept where they are.
std::vector<Colour> least_error_colours(const std::vector<double>& A, const std::vector<double>& b,
                                        const std::vector<Colour>& P) {
  const size_t n = P.size();
  double trace = 0;
  for (size_t j = 0; j < n; ++j) trace += A[j * n + j];
  const double lambda = 1e-6 * trace / double(n) + 1e-9;
  std::vector<double> L(A);
  for (size_t j = 0; j < n; ++j) L[j * n + j] += lambda;
  for (size_t j = 0; j < n; ++j) {
    for (size_t k = 0; k < j; ++k) {
      double s = L[j * n + k];
      for (size_t m = 0; m < k; ++m) s -= L[j * n + m] * L[k * n + m];
      L[j * n + k] = s / L[k * n + k];
    }
    double s = L[j * n + j];
    for (size_t m = 0; m < j; ++m) s -= L[j * n + m] * L[j * n + m];
    L[j * n + j] = std::sqrt(std::max(s, 1e-12));
  }
  std::vector<Colour> out(n);
  for (int c = 0; c < 3; ++c) {
    std::vector<double> v(n);
    for (size_t j = 0; j < n; ++j) {
      const double pj = c == 0 ? P[j].r : c == 1 ? P[j].g : P[j].b;
      double s = b[3 * j + size_t(c)] + lambda * pj;
      for (size_t m = 0; m < j; ++m) s -= L[j * n + m] * v[m];
      v[j] = s / L[j * n + j];
    }
    for (size_t j = n; j-- > 0;) {
      double s = v[j];
      for (size_t m = j + 1; m < n; ++m) s -= L[m * n + j] * v[m];
      v[j] = s / L[j * n + j];
    }
    for (size_t j = 0; j < n; ++j) {
      const float x = float(std::clamp(v[j], 0.0, 255.0));
      (c == 0 ? out[j].r : c == 1 ? out[j].g : out[j].b) = x;
    }
  }
  return out;
}

uint8_t dac_level(float v) {
  return uint8_t(std::clamp(int(std::lround(v * 63.0f / 255.0f)), 0, 63));
}
float dac_value(int level) { return float(emupc::dac6_to_8(uint8_t(level))); }

// Colours on the DAC: the least-error colours rounded to 6 bits, then each gun of each
// colour stepped up or down one level while that lowers the error.
std::vector<Colour> fit_on_dac(const std::vector<double>& A, const std::vector<double>& b,
                               const std::vector<Colour>& P) {
  const size_t n = P.size();
  std::vector<Colour> X = least_error_colours(A, b, P);
  std::vector<std::array<int, 3>> level(n);
  for (size_t j = 0; j < n; ++j) {
    level[j] = {dac_level(X[j].r), dac_level(X[j].g), dac_level(X[j].b)};
    X[j] = {dac_value(level[j][0]), dac_value(level[j][1]), dac_value(level[j][2])};
  }
  std::vector<double> g = half_gradient(A, b, X);
  for (int sweep = 0; sweep < 8; ++sweep) {
    bool moved = false;
    for (size_t j = 0; j < n; ++j)
      for (int c = 0; c < 3; ++c)
        for (int step : {-1, 1}) {
          const int to = level[j][size_t(c)] + step;
          if (to < 0 || to > 63) continue;
          float& x = c == 0 ? X[j].r : c == 1 ? X[j].g : X[j].b;
          const double d = double(dac_value(to)) - double(x);
          if (A[j * n + j] * d * d + 2 * d * g[3 * j + size_t(c)] >= -1e-9) continue;
          x = dac_value(to);
          level[j][size_t(c)] = to;
          for (size_t k = 0; k < n; ++k) g[3 * k + size_t(c)] += A[k * n + j] * d;
          moved = true;
        }
    if (!moved) break;
  }
  return X;
}

// Colours of a set: each colour in turn replaced by the colour of the set, not held by
// another, that lowers the error most, while one does.
std::vector<Colour> fit_on_set(const std::vector<double>& A, const std::vector<double>& b,
                               std::vector<Colour> X, const std::vector<Rgb8>& set) {
  const size_t n = X.size();
  std::vector<Colour> candidates;
  for (Rgb8 c : set) candidates.push_back(colour_of(c));
  std::vector<double> g = half_gradient(A, b, X);
  for (int sweep = 0; sweep < 8; ++sweep) {
    bool moved = false;
    for (size_t j = 0; j < n; ++j) {
      double best = -1e-9;
      size_t best_c = candidates.size();
      for (size_t c = 0; c < candidates.size(); ++c) {
        const Colour& to = candidates[c];
        bool held = false;
        for (size_t k = 0; k < n && !held; ++k)
          held = X[k].r == to.r && X[k].g == to.g && X[k].b == to.b;
        if (held) continue;
        const double d[3] = {double(to.r) - X[j].r, double(to.g) - X[j].g, double(to.b) - X[j].b};
        double gain = 0;
        for (int ch = 0; ch < 3; ++ch)
          gain += A[j * n + j] * d[ch] * d[ch] + 2 * d[ch] * g[3 * j + size_t(ch)];
        if (gain < best) best = gain, best_c = c;
      }
      if (best_c == candidates.size()) continue;
      const Colour to = candidates[best_c];
      const double d[3] = {double(to.r) - X[j].r, double(to.g) - X[j].g, double(to.b) - X[j].b};
      X[j] = to;
      for (size_t k = 0; k < n; ++k)
        for (int ch = 0; ch < 3; ++ch) g[3 * k + size_t(ch)] += A[k * n + j] * d[ch];
      moved = true;
    }
    if (!moved) break;
  }
  return X;
}

// Passes until one changes fewer than one pixel in 200 (at most `most`): the changes
// fall by about half a pass, and what they gain with them.
void refine(ViewedError& model, const std::vector<Colour>& palette, std::vector<uint8_t>& index,
            int most) {
  const NearestColour nearest([&] {
    std::vector<Rgb8> p;
    for (const Colour& c : palette) p.push_back({uint8_t(c.r), uint8_t(c.g), uint8_t(c.b)});
    return p;
  }());
  // Half the distance from each colour to the nearest other one, squared, a little
  // short of it so that rounding cannot matter.
  std::vector<float> keeps(palette.size(), std::numeric_limits<float>::max());
  for (size_t j = 0; j < palette.size(); ++j)
    for (size_t k = 0; k < palette.size(); ++k)
      if (k != j) keeps[j] = std::min(keeps[j], 0.249f * distance2(palette[j], palette[k]));
  model.reset(palette, index);
  for (int k = 0; k < most; ++k)
    if (model.pass(palette, nearest, keeps, index, k % 2 == 1) * 200 < index.size()) break;
}

}  // namespace

int worker_threads() { return std::min(4, omp_get_num_procs()); }

std::vector<uint8_t> nearest_colours(const RgbImage& image, const std::vector<Rgb8>& palette) {
  const NearestColour nearest(palette);
  const size_t pixels = size_t(image.width) * size_t(image.height);
  std::vector<uint8_t> index(pixels);
  for (size_t i = 0; i < pixels; ++i)
    index[i] = nearest(
        {float(image.rgb[3 * i]), float(image.rgb[3 * i + 1]), float(image.rgb[3 * i + 2])});
  return index;
}

std::vector<uint8_t> diffuse_errors(const RgbImage& image, const std::vector<Rgb8>& palette) {
  const NearestColour nearest(palette);
  const int w = image.width, h = image.height;
  std::vector<uint8_t> index(size_t(w) * size_t(h));
  // The errors carried into this row and the next, one pixel of margin each side.
  std::vector<float> here(size_t(w + 2) * 3, 0.0f), below(here.size(), 0.0f);
  for (int y = 0; y < h; ++y) {
    const bool left = y % 2 == 1;
    const int step = left ? -1 : 1;
    for (int k = 0; k < w; ++k) {
      const int x = left ? w - 1 - k : k;
      const uint8_t* src = image.at(x, y);
      float* carried = &here[size_t(x + 1) * 3];
      const Colour want = {std::clamp(src[0] + carried[0], 0.0f, 255.0f),
                           std::clamp(src[1] + carried[1], 0.0f, 255.0f),
                           std::clamp(src[2] + carried[2], 0.0f, 255.0f)};
      const uint8_t n = nearest(want);
      index[size_t(y) * size_t(w) + size_t(x)] = n;
      const float err[3] = {want.r - palette[n].r, want.g - palette[n].g, want.b - palette[n].b};
      for (int c = 0; c < 3; ++c) {
        here[size_t(x + 1 + step) * 3 + size_t(c)] += err[c] * (7.0f / 16);
        below[size_t(x + 1 - step) * 3 + size_t(c)] += err[c] * (3.0f / 16);
        below[size_t(x + 1) * 3 + size_t(c)] += err[c] * (5.0f / 16);
        below[size_t(x + 1 + step) * 3 + size_t(c)] += err[c] * (1.0f / 16);
      }
    }
    std::swap(here, below);
    std::fill(below.begin(), below.end(), 0.0f);
  }
  return index;
}

void dither_for_viewing(const RgbImage& image, std::vector<Rgb8>& palette,
                        std::vector<uint8_t>& index, const PaletteFreedom& freedom) {
  if (index.size() != size_t(image.width) * size_t(image.height))
    throw std::invalid_argument("colour numbers for another image size");
  std::vector<Colour> P;
  for (Rgb8 c : palette) P.push_back(colour_of(c));
  ViewedError model(image);
  refine(model, P, index, 10);
  if (freedom.kind != PaletteFreedom::Kind::fixed) {
    std::vector<double> A, b;
    for (int round = 0; round < 4; ++round) {
      model.quadratic(index, P.size(), A, b);
      const std::vector<Colour> next = freedom.kind == PaletteFreedom::Kind::dac
                                           ? fit_on_dac(A, b, P)
                                           : fit_on_set(A, b, P, freedom.set);
      if (quadratic_value(A, b, next) >=
          quadratic_value(A, b, P) - 1e-6 * std::abs(quadratic_value(A, b, P)))
        break;
      P = next;
      refine(model, P, index, 10);
    }
  }
  for (size_t j = 0; j < P.size(); ++j)
    palette[j] = {uint8_t(P[j].r), uint8_t(P[j].g), uint8_t(P[j].b)};
}

}  // namespace builder

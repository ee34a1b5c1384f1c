#include "builder/line_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <queue>
#include <stdexcept>

#include "builder/line_coded.h"
#include "builder/picture_file.h"
#include "builder/viewing_model.h"

namespace builder {

namespace {

using Colour = std::array<float, 3>;
using Palette = std::array<Colour, 256>;

float dot(const Colour& a, const Colour& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Colour minus(const Colour& a, const Colour& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Lines are recoded in bands of this many, the bands side by side on the threads. A line
// sees the changes of the lines above it in its band; the few lines at a band's top miss
// those of the band above, and the band does not depend on the threads.
constexpr int band_lines = 32;

// A run of equal pixels on the line being recoded, in a list of the line's runs.
struct Run {
  int start = 0, count = 0;
  uint8_t colour = 0;
  int prev = -1, next = -1;
  bool alive = true;
};

// Merging a run with its neighbours: it takes the colour of the run before it or of the
// run behind it, or both of those take its colour; or it and the run behind it, or it
// and both neighbours, take the palette colour nearest to the one that would suit them
// best.
enum class Merge : uint8_t { into_prev, into_next, neighbours_in, pair_blend, three_blend };
constexpr Merge merges[] = {Merge::into_prev, Merge::into_next, Merge::neighbours_in,
                            Merge::pair_blend, Merge::three_blend};

// The DAC colour nearest to the centre of each cell of RGB space, cells of 8 levels a
// gun: where a blend of colours finds its colour. All 256 entries are colours the screen
// shows, those no pixel uses as well.
class NearestTable {
 public:
  static constexpr int cells = 32;
  explicit NearestTable(const Palette& palette) {
    table_.resize(size_t(cells) * cells * cells);
#pragma omp parallel for schedule(static)
    for (int i = 0; i < cells * cells * cells; ++i) {
      // The cell's red, green and blue numbers; its colour is the cell's centre.
      const int r = i / (cells * cells), g = i / cells % cells, b = i % cells;
      const Colour c = {float(r) * 8 + 3.5f, float(g) * 8 + 3.5f, float(b) * 8 + 3.5f};
      unsigned best = 0;
      float best_d = 1e30f;
      for (unsigned n = 0; n < palette.size(); ++n) {
        const Colour d = {c[0] - palette[n][0], c[1] - palette[n][1], c[2] - palette[n][2]};
        if (const float e = d[0] * d[0] + d[1] * d[1] + d[2] * d[2]; e < best_d)
          best_d = e, best = n;
      }
      table_[size_t(i)] = uint8_t(best);
    }
  }
  uint8_t operator()(const Colour& c) const {
    const auto cell = [](float v) { return std::clamp(int(v) >> 3, 0, cells - 1); };
    return table_[size_t((cell(c[0]) * cells + cell(c[1])) * cells + cell(c[2]))];
  }

 private:
  std::vector<uint8_t> table_;
};

struct Candidate {
  float net;  // the change of error less the exchange rate times the bytes saved
  int run;
  Merge kind;
  // The best (most negative) on top; ties by position, for the same order everywhere.
  bool operator<(const Candidate& o) const {
    if (net != o.net) return net > o.net;
    if (run != o.run) return run > o.run;
    return kind > o.kind;
  }
};

// The fit of one line at one exchange rate. `field` holds K*e along the line (e the
// difference of the picture and the image, K the viewing error's kernel) and follows the
// changes made.
class LineFit {
 public:
  LineFit(const Palette& palette, const NearestTable& nearest, const ViewingErrorKernel& kernel,
          float rate)
      : palette_(palette), nearest_(nearest), kernel_(kernel), rate_(rate) {}

  // Recodes the line's colours in place; returns its stream bytes.
  uint64_t fit(uint8_t* colours, float* field, int width) {
    colours_ = colours, field_ = field, width_ = width;
    runs_.clear();
    for (int x = 0; x < width;) {
      int n = 1;
      while (x + n < width && colours[x + n] == colours[x]) ++n;
      Run r;
      r.start = x, r.count = n, r.colour = colours[x];
      r.prev = int(runs_.size()) - 1;
      if (r.prev >= 0) runs_.back().next = int(runs_.size());
      runs_.push_back(r);
      x += n;
    }
    heap_ = {};
    for (int i = 0; i < int(runs_.size()); ++i) offer(i);
    while (!heap_.empty()) {
      const Candidate c = heap_.top();
      heap_.pop();
      if (!runs_[size_t(c.run)].alive) continue;
      const auto fresh = evaluate(c.run, c.kind);
      if (!fresh) continue;
      if (*fresh > c.net + 1e-3f * std::abs(c.net)) {
        if (*fresh < 0) heap_.push({*fresh, c.run, c.kind});
        continue;
      }
      apply(c.run, c.kind);
    }
    uint64_t bytes = 0;
    for (const Run& r : runs_)
      if (r.alive) bytes += coded_run_bytes(size_t(r.count), r.colour);
    return bytes;
  }

 private:
  const Run& run(int i) const { return runs_[size_t(i)]; }

  uint64_t bytes_of(int count, uint8_t colour) const {
    return coded_run_bytes(size_t(count), colour);
  }

  // Sum of K along the line over all pixel pairs of a run of n.
  float pair_sum(int n) const {
    float s = float(n) * kernel_.along_line(0);
    for (int d = 1; d < n && d <= kernel_.radius; ++d)
      s += 2.0f * float(n - d) * kernel_.along_line(d);
    return s;
  }

  // Sum of K over the pairs of a pixel of run a and one of run b, b to the right.
  float cross_sum(const Run& a, const Run& b) const {
    float s = 0;
    const int a_end = a.start + a.count;
    for (int k = std::max(a.start, a_end - kernel_.radius); k < a_end; ++k)
      for (int l = b.start; l < b.start + b.count && l - k <= kernel_.radius; ++l)
        s += kernel_.along_line(l - k);
    return s;
  }

  // The field summed over run r.
  Colour field_sum(const Run& r) const {
    Colour f{0, 0, 0};
    for (int x = r.start; x < r.start + r.count; ++x)
      for (int c = 0; c < 3; ++c) f[size_t(c)] += field_[3 * x + c];
    return f;
  }

  // What a merge does: the runs `first` to `last` (one to three) take `colour`.
  struct Plan {
    int first, last;
    uint8_t colour;
  };

  std::optional<Plan> plan(int m, Merge kind) const {
    const Run& r = run(m);
    switch (kind) {
      case Merge::into_prev:
        if (r.prev < 0) return std::nullopt;
        return Plan{m, m, run(r.prev).colour};
      case Merge::into_next:
        if (r.next < 0) return std::nullopt;
        return Plan{m, m, run(r.next).colour};
      case Merge::neighbours_in:
        if (r.prev < 0 || r.next < 0) return std::nullopt;
        return Plan{r.prev, r.next, r.colour};
      case Merge::pair_blend:
        if (r.next < 0) return std::nullopt;
        return Plan{m, r.next, blend(m, r.next)};
      case Merge::three_blend:
        if (r.prev < 0 || r.next < 0) return std::nullopt;
        return Plan{r.prev, r.next, blend(r.prev, r.next)};
    }
    return std::nullopt;
  }

  // The runs first to last, at most three.
  int runs_of(int first, int last, std::array<int, 3>& out) const {
    int n = 0;
    for (int i = first;; i = run(i).next) {
      out[size_t(n++)] = i;
      if (i == last || n == 3) return n;
    }
  }

  // The palette colour nearest to the colour x that makes the error least when the runs
  // first to last all take it: setting the error's gradient in x to zero,
  //   x (sum S_i + 2 sum X_ij) = sum (S_i P_i - F_i) + sum X_ij (P_i + P_j),
  // S_i the pair sum of run i, F_i its field sum, P_i its colour, X_ij the cross sum.
  uint8_t blend(int first, int last) const {
    std::array<int, 3> r{};
    const int n = runs_of(first, last, r);
    Colour top{0, 0, 0};
    float bottom = 0;
    for (int i = 0; i < n; ++i) {
      const Run& a = run(r[size_t(i)]);
      const float s = pair_sum(a.count);
      const Colour f = field_sum(a);
      for (size_t c = 0; c < 3; ++c) top[c] += s * palette_[a.colour][c] - f[c];
      bottom += s;
      for (int j = i + 1; j < n; ++j) {
        const Run& b = run(r[size_t(j)]);
        const float x = cross_sum(a, b);
        for (size_t c = 0; c < 3; ++c)
          top[c] += x * (palette_[a.colour][c] + palette_[b.colour][c]);
        bottom += 2 * x;
      }
    }
    for (float& v : top) v /= bottom;
    return nearest_(top);
  }

  // The change of error when the runs of the plan take its colour: for each run the
  // change by itself, 2 d.F + |d|^2 S, and for each pair 2 d_i.d_j X_ij.
  float plan_error(const Plan& p) const {
    std::array<int, 3> r{};
    const int n = runs_of(p.first, p.last, r);
    std::array<Colour, 3> d{};
    float e = 0;
    for (int i = 0; i < n; ++i) {
      const Run& a = run(r[size_t(i)]);
      d[size_t(i)] = minus(palette_[p.colour], palette_[a.colour]);
      if (a.colour == p.colour) continue;
      e +=
          2 * dot(d[size_t(i)], field_sum(a)) + dot(d[size_t(i)], d[size_t(i)]) * pair_sum(a.count);
      for (int j = 0; j < i; ++j)
        if (run(r[size_t(j)]).colour != p.colour)
          e += 2 * dot(d[size_t(i)], d[size_t(j)]) * cross_sum(run(r[size_t(j)]), a);
    }
    return e;
  }

  // The runs that end up as one: from `first` to `last`, widened over neighbours that
  // already have the colour.
  void widen(int& first, int& last, uint8_t colour) const {
    while (run(first).prev >= 0 && run(run(first).prev).colour == colour) first = run(first).prev;
    while (run(last).next >= 0 && run(run(last).next).colour == colour) last = run(last).next;
  }

  uint64_t bytes_between(int first, int last) const {
    uint64_t b = 0;
    for (int i = first;; i = run(i).next) {
      b += bytes_of(run(i).count, run(i).colour);
      if (i == last) return b;
    }
  }

  // The net change of a merge, or none when it cannot be made.
  std::optional<float> evaluate(int m, Merge kind) const {
    const auto p = plan(m, kind);
    if (!p) return std::nullopt;
    int first = p->first, last = p->last;
    if (kind == Merge::into_prev) first = run(m).prev;
    if (kind == Merge::into_next) last = run(m).next;
    widen(first, last, p->colour);
    const uint64_t before = bytes_between(first, last);
    const int count = run(last).start + run(last).count - run(first).start;
    const uint64_t after = bytes_of(count, p->colour);
    if (after >= before) return std::nullopt;
    return plan_error(*p) - rate_ * (float(before) - float(after));
  }

  void offer(int m) {
    for (Merge kind : merges)
      if (const auto net = evaluate(m, kind); net && *net < 0) heap_.push({*net, m, kind});
  }

  // Run r takes colour `to`: its pixels change and the field follows.
  void recolour(Run& r, uint8_t to) {
    const Colour delta = minus(palette_[to], palette_[r.colour]);
    const int radius = kernel_.radius, end = r.start + r.count;
    for (int x = std::max(0, r.start - radius); x < std::min(width_, end + radius); ++x) {
      float k = 0;
      for (int p = std::max(r.start, x - radius); p < std::min(end, x + radius + 1); ++p)
        k += kernel_.along_line(x - p);
      for (int c = 0; c < 3; ++c) field_[3 * x + c] += k * delta[size_t(c)];
    }
    std::fill_n(colours_ + r.start, r.count, to);
    r.colour = to;
  }

  // Joins run b, the one behind a, into a.
  void join(int a, int b) {
    Run& ra = runs_[size_t(a)];
    Run& rb = runs_[size_t(b)];
    ra.count += rb.count;
    ra.next = rb.next;
    if (rb.next >= 0) runs_[size_t(rb.next)].prev = a;
    rb.alive = false;
  }

  void apply(int m, Merge kind) {
    const Plan p = *plan(m, kind);
    std::array<int, 3> r{};
    const int n = runs_of(p.first, p.last, r);
    for (int i = 0; i < n; ++i) recolour(runs_[size_t(r[size_t(i)])], p.colour);
    int keep = p.first;
    const uint8_t colour = run(keep).colour;
    while (run(keep).prev >= 0 && run(run(keep).prev).colour == colour) keep = run(keep).prev;
    while (run(keep).next >= 0 && run(run(keep).next).colour == colour) join(keep, run(keep).next);
    // Offer again what the change touched: the runs within the kernel's reach of it,
    // and one more on each side, whose neighbours changed.
    const int lo = run(keep).start - kernel_.radius - 1;
    const int hi = run(keep).start + run(keep).count + kernel_.radius + 1;
    int first = keep, last = keep;
    while (run(first).prev >= 0 && run(run(first).prev).start + run(run(first).prev).count > lo)
      first = run(first).prev;
    while (run(last).next >= 0 && run(run(last).next).start < hi) last = run(last).next;
    if (run(first).prev >= 0) first = run(first).prev;
    if (run(last).next >= 0) last = run(last).next;
    for (int i = first;; i = run(i).next) {
      offer(i);
      if (i == last) break;
    }
  }

  const Palette& palette_;
  const NearestTable& nearest_;
  const ViewingErrorKernel& kernel_;
  float rate_;
  uint8_t* colours_ = nullptr;
  float* field_ = nullptr;
  int width_ = 0;
  std::vector<Run> runs_;
  std::priority_queue<Candidate> heap_;
};

struct Coding {
  std::vector<uint8_t> pixels;
  uint64_t bytes = 0;
};

// The whole picture at one exchange rate, from the original pixels and their field.
Coding code_at(float rate, const IndexedImage& image, const std::vector<float>& field,
               const Palette& palette, const NearestTable& nearest,
               const ViewingErrorKernel& kernel) {
  const int w = image.width, h = image.height;
  Coding out;
  out.pixels = image.pixels;
  const int bands = (h + band_lines - 1) / band_lines;
  std::vector<uint64_t> band_bytes(size_t(bands), 0);
#pragma omp parallel for schedule(dynamic)
  for (int band = 0; band < bands; ++band) {
    const int y0 = band * band_lines, y1 = std::min(h, y0 + band_lines);
    const size_t row = size_t(w) * 3;
    std::vector<float> f(field.begin() + std::ptrdiff_t(size_t(y0) * row),
                         field.begin() + std::ptrdiff_t(size_t(y1) * row));
    std::vector<float> spread(row);
    LineFit line(palette, nearest, kernel, rate);
    for (int y = y0; y < y1; ++y) {
      uint8_t* colours = out.pixels.data() + size_t(y) * size_t(w);
      band_bytes[size_t(band)] += line.fit(colours, f.data() + size_t(y - y0) * row, w);
      // The lines below see this line's changes through K, G*G across the lines.
      const uint8_t* was = image.pixels.data() + size_t(y) * size_t(w);
      bool changed = false;
      std::fill(spread.begin(), spread.end(), 0.0f);
      for (int x = 0; x < w; ++x) {
        if (colours[x] == was[x]) continue;
        changed = true;
        const Colour d = minus(palette[colours[x]], palette[was[x]]);
        for (int dx = std::max(-kernel.radius, -x); dx <= std::min(kernel.radius, w - 1 - x); ++dx)
          for (int c = 0; c < 3; ++c)
            spread[size_t(3 * (x + dx) + c)] += kernel.gg(dx) * d[size_t(c)];
      }
      if (!changed) continue;
      for (int dy = 1; dy <= kernel.radius && y + dy < y1; ++dy) {
        float* below = f.data() + size_t(y + dy - y0) * row;
        for (size_t i = 0; i < row; ++i) below[i] += kernel.gg(dy) * spread[i];
      }
    }
  }
  out.bytes = std::accumulate(band_bytes.begin(), band_bytes.end(), uint64_t(0));

  return out;
}

// Where merging stops short of the budget (runs of a line that merge only in threes or
// more, as two long runs whose bytes do not fall when joined), whole lines become one run
// of the colour nearest their mean in the image, those that save most first, until the
// streams fit; none when even all lines so coded do not.
std::optional<Coding> with_one_run_lines(Coding c, const RgbImage& screen,
                                         const NearestTable& nearest, uint64_t budget) {
  const int w = screen.width, h = screen.height;
  struct Line {
    uint64_t saves;
    int y;
    uint8_t colour;
  };
  std::vector<Line> lines;
  for (int y = 0; y < h; ++y) {
    Colour mean{0, 0, 0};
    for (int x = 0; x < w; ++x)
      for (size_t k = 0; k < 3; ++k)
        mean[k] += float(screen.rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + k]) / float(w);
    const uint8_t colour = nearest(mean);
    IndexedImage line{w,
                      1,
                      {c.pixels.begin() + std::ptrdiff_t(size_t(y) * size_t(w)),
                       c.pixels.begin() + std::ptrdiff_t(size_t(y + 1) * size_t(w))}};
    const uint64_t now = line_stream_bytes(line), one = coded_run_bytes(size_t(w), colour);
    if (one < now) lines.push_back({now - one, y, colour});
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const Line& a, const Line& b) { return a.saves > b.saves; });
  for (const Line& l : lines) {
    if (c.bytes <= budget) break;
    std::fill_n(c.pixels.begin() + std::ptrdiff_t(size_t(l.y) * size_t(w)), w, l.colour);
    c.bytes -= l.saves;
  }
  if (c.bytes > budget) return std::nullopt;
  return c;
}

// Passes over the runs of a fitted picture, which leave its coding as it is.
constexpr int refine_passes = 2;

// One pass over the picture's runs, line by line: each run takes the palette colour
// nearest to the one that makes the viewing error least, x = P - F / S (P its colour, F
// its field sum, S its pair sum), when that lowers the error. The runs keep their
// lengths; a lone pixel keeps a number up to C0h if it had one, so that no line codes
// longer.
void refine_runs(const RgbImage& screen, const Palette& palette, const NearestTable& nearest,
                 const ViewingErrorKernel& kernel, IndexedImage& image) {
  const int w = image.width, h = image.height, radius = kernel.radius;
  std::vector<float> e(screen.rgb.size());
  for (size_t i = 0; i < image.pixels.size(); ++i)
    for (size_t c = 0; c < 3; ++c)
      e[3 * i + c] = palette[image.pixels[i]][c] - float(screen.rgb[3 * i + c]);
  std::vector<float> field = kernel.spread(e, w, h);
  std::vector<float> across(size_t(w) * 3);
  constexpr uint8_t largest_literal = 0xC0;
  for (int y = 0; y < h; ++y) {
    uint8_t* line = image.pixels.data() + size_t(y) * size_t(w);
    for (int x = 0; x < w;) {
      int n = 1;
      while (x + n < w && line[x + n] == line[x]) ++n;
      const uint8_t was = line[x];
      float pairs = float(n) * kernel.along_line(0);
      for (int d = 1; d < n && d <= radius; ++d)
        pairs += 2.0f * float(n - d) * kernel.along_line(d);
      Colour f{0, 0, 0};
      for (int k = x; k < x + n; ++k)
        for (size_t c = 0; c < 3; ++c) f[c] += field[(size_t(y) * size_t(w) + size_t(k)) * 3 + c];
      Colour best;
      for (size_t c = 0; c < 3; ++c) best[c] = palette[was][c] - f[c] / pairs;
      const uint8_t to = nearest(best);
      const Colour d = minus(palette[to], palette[was]);
      const float change = 2 * dot(d, f) + dot(d, d) * pairs;
      const bool same_or_joins =
          to == was || (x > 0 && line[x - 1] == to) || (x + n < w && line[x + n] == to);
      if (same_or_joins || change >= -1e-3f ||
          (n == 1 && was <= largest_literal && to > largest_literal)) {
        x += n;
        continue;
      }
      std::fill_n(line + x, n, to);
      // The field follows: d times K around each pixel of the run, across the lines
      // through G*G and along this one with the plain share as well.
      std::fill(across.begin(), across.end(), 0.0f);
      for (int k = x; k < x + n; ++k)
        for (int dx = std::max(-radius, -k); dx <= std::min(radius, w - 1 - k); ++dx)
          for (size_t c = 0; c < 3; ++c) across[size_t(3 * (k + dx)) + c] += kernel.gg(dx) * d[c];
      const int x0 = std::max(0, x - radius), x1 = std::min(w, x + n + radius);
      for (int dy = std::max(-radius, -y); dy <= std::min(radius, h - 1 - y); ++dy) {
        float* row = field.data() + size_t(y + dy) * size_t(w) * 3;
        const float wy = kernel.gg(dy);
        for (int i = 3 * x0; i < 3 * x1; ++i) row[i] += wy * across[size_t(i)];
      }
      float* row = field.data() + size_t(y) * size_t(w) * 3;
      for (int k = x; k < x + n; ++k)
        for (size_t c = 0; c < 3; ++c) row[size_t(3 * k) + c] += kernel.plain * d[c];
      x += n;
    }
  }
}

void check_256(const QuantisedPicture& q) {
  if (!q.colours.dac_table)
    throw std::invalid_argument("a 256-colour line-coded picture carries a DAC table");
  if (q.pixels.pixels.size() != size_t(q.pixels.width) * size_t(q.pixels.height))
    throw std::invalid_argument("the picture's pixels do not match its size");
}

}  // namespace

ShownColours line_coded_colours(const QuantisedPicture& q) {
  check_256(q);
  ShownColours c{};
  for (unsigned n = 0; n < c.size(); ++n) c[n] = dac_colour(*q.colours.dac_table, n);
  return c;
}

uint64_t line_stream_bytes(const IndexedImage& pixels) {
  uint64_t bytes = 0;
  const size_t w = size_t(pixels.width);
  for (size_t y = 0; y < size_t(pixels.height); ++y) {
    const uint8_t* line = pixels.pixels.data() + y * w;
    for (size_t x = 0; x < w;) {
      size_t n = 1;
      while (x + n < w && line[x + n] == line[x]) ++n;
      bytes += coded_run_bytes(n, line[x]);
      x += n;
    }
  }
  return bytes;
}

void number_colours_for_lines(QuantisedPicture& q) {
  check_256(q);
  // How often each colour stands alone, and how often it is used at all.
  std::array<uint64_t, 256> alone{}, used{};
  const size_t w = size_t(q.pixels.width);
  for (size_t y = 0; y < size_t(q.pixels.height); ++y) {
    const uint8_t* line = q.pixels.pixels.data() + y * w;
    for (size_t x = 0; x < w; ++x) {
      ++used[line[x]];
      if ((x == 0 || line[x - 1] != line[x]) && (x + 1 == w || line[x + 1] != line[x]))
        ++alone[line[x]];
    }
  }
  std::array<uint8_t, 256> order;  // order[new number] = old number
  std::iota(order.begin(), order.end(), uint8_t(0));
  std::stable_sort(order.begin() + 1, order.end(), [&](uint8_t a, uint8_t b) {
    if (alone[a] != alone[b]) return alone[a] > alone[b];
    return (used[a] > 0) > (used[b] > 0);
  });
  std::array<uint8_t, 256> number{};
  for (unsigned n = 0; n < 256; ++n) number[order[n]] = uint8_t(n);
  for (uint8_t& p : q.pixels.pixels) p = number[p];
  const DacTable was = *q.colours.dac_table;
  for (unsigned n = 0; n < 256; ++n)
    std::copy_n(was.begin() + std::ptrdiff_t(3 * order[n]), 3,
                q.colours.dac_table->begin() + std::ptrdiff_t(3 * n));
  std::vector<Rgb8> palette(q.palette.size());
  for (size_t n = 0; n < palette.size(); ++n)
    if (order[n] < q.palette.size()) palette[n] = q.palette[order[n]];
  q.palette = palette;
}

std::optional<uint64_t> fit_line_streams(const RgbImage& screen, QuantisedPicture& q,
                                         uint64_t budget) {
  check_256(q);
  const IndexedImage& image = q.pixels;
  if (screen.width != image.width || screen.height != image.height)
    throw std::invalid_argument("the image and the picture differ in size");
  // One run a line is the least any coding of the picture takes.
  if (budget < uint64_t(image.height) * coded_run_bytes(size_t(image.width), 0))
    return std::nullopt;
  QuantisedPicture fitted = q;
  number_colours_for_lines(fitted);
  uint64_t bytes = line_stream_bytes(fitted.pixels);
  if (bytes > budget) {
    const ShownColours shown = line_coded_colours(fitted);
    Palette palette{};
    for (size_t n = 0; n < palette.size(); ++n)
      palette[n] = {float(shown[n].r), float(shown[n].g), float(shown[n].b)};
    const ViewingErrorKernel kernel = viewing_error_kernel();
    const NearestTable nearest(palette);
    std::vector<float> e(screen.rgb.size());
    for (size_t i = 0; i < fitted.pixels.pixels.size(); ++i)
      for (size_t c = 0; c < 3; ++c)
        e[3 * i + c] = palette[fitted.pixels.pixels[i]][c] - float(screen.rgb[3 * i + c]);
    const std::vector<float> field = kernel.spread(e, image.width, image.height);
    // The exchange rate: moved by steps until it brackets the least that fits, then
    // narrowed down by interpolating the bytes in the rate's logarithm, until the
    // streams come within a small share of the budget.
    constexpr float first_rate = 8, step = 4, least_rate = 1e-3f, most_rate = 1e9f;
    constexpr double near = 0.995, close = 1.005;
    constexpr int most_steps = 8;
    float low = first_rate, high = first_rate;
    Coding best = code_at(first_rate, fitted.pixels, field, palette, nearest, kernel);
    uint64_t low_bytes = best.bytes;
    if (best.bytes > budget) {
      while (best.bytes > budget && high < most_rate) {
        low = high, low_bytes = best.bytes;
        high *= step;
        best = code_at(high, fitted.pixels, field, palette, nearest, kernel);
      }
    } else {
      while (low > least_rate) {
        low /= step;
        Coding c = code_at(low, fitted.pixels, field, palette, nearest, kernel);
        low_bytes = c.bytes;
        if (c.bytes > budget) break;
        high = low, best = std::move(c);
      }
    }
    if (best.bytes > budget) {
      auto c = with_one_run_lines(std::move(best), screen, nearest, budget);
      if (!c) return std::nullopt;
      best = std::move(*c);
      low_bytes = 0;  // nothing to narrow down
    }
    for (int n = 0; n < most_steps && low_bytes > budget &&
                    double(best.bytes) < near * double(budget) && high > low * close;
         ++n) {
      // Aim a little below the budget, so that the next try is likely to fit.
      const double aim = double(budget) * (1 + near) / 2;
      double t = (double(low_bytes) - aim) / (double(low_bytes) - double(best.bytes));
      t = std::clamp(t, 0.1, 0.9);
      const auto rate = float(std::exp(std::log(low) + t * (std::log(high) - std::log(low))));
      Coding c = code_at(rate, fitted.pixels, field, palette, nearest, kernel);
      if (c.bytes <= budget)
        high = rate, best = std::move(c);
      else
        low = rate, low_bytes = c.bytes;
    }
    fitted.pixels.pixels = std::move(best.pixels);
    number_colours_for_lines(fitted);
    bytes = line_stream_bytes(fitted.pixels);
    // The runs as they are, each given the colour that suits it and its neighbours best.
    QuantisedPicture refined = fitted;
    const ShownColours now = line_coded_colours(refined);
    for (size_t n = 0; n < palette.size(); ++n)
      palette[n] = {float(now[n].r), float(now[n].g), float(now[n].b)};
    const NearestTable renumbered(palette);
    for (int pass = 0; pass < refine_passes; ++pass)
      refine_runs(screen, palette, renumbered, kernel, refined.pixels);
    number_colours_for_lines(refined);
    if (const uint64_t b = line_stream_bytes(refined.pixels); b <= budget)
      fitted = std::move(refined), bytes = b;
  }
  q = std::move(fitted);
  return bytes;
}

std::optional<FittedFile> fit_line_coded_file(const LineCodedMode& mode, uint8_t chipset_id,
                                              const RgbImage& screen, QuantisedPicture& q,
                                              uint64_t limit) {
  const auto width = uint16_t(mode.width);
  const std::optional<uint64_t> longest = longest_file_within(limit, width);
  if (!longest) return std::nullopt;
  const auto make = [&](const QuantisedPicture& picture) {
    FittedFile f;
    f.parts = line_coded_payload(mode, chipset_id, picture.pixels, picture.colours);
    f.file = wrap_payload(assemble_payload(f.parts));
    return f;
  };
  FittedFile f = make(q);
  if (f.file.size() <= *longest) return f;
  // The streams may take what the header, the tables and the viewer leave; should the
  // layout grow with shorter streams, once more with that taken off.
  uint64_t streams = 0;
  for (const auto& s : f.parts.streams) streams += s.size();
  uint64_t rest = f.file.size() - streams;
  for (int attempt = 0; attempt < 2 && rest < *longest; ++attempt) {
    QuantisedPicture fitted = q;
    if (!fit_line_streams(screen, fitted, *longest - rest)) return std::nullopt;
    f = make(fitted);
    if (f.file.size() <= *longest) {
      q = std::move(fitted);
      return f;
    }
    rest += f.file.size() - *longest;
  }
  return std::nullopt;
}

}  // namespace builder

#include "builder/colour_reduction.h"

#include <libimagequant.h>
#include <omp.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "builder/dither.h"

namespace builder {

namespace {

uint32_t key(Rgb8 c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }
Rgb8 pixel(const RgbImage& img, size_t i) {
  return {img.rgb[3 * i], img.rgb[3 * i + 1], img.rgb[3 * i + 2]};
}

int distance2(Rgb8 a, Rgb8 b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

size_t nearest(const std::vector<Rgb8>& set, Rgb8 c) {
  size_t best = 0;
  for (size_t i = 1; i < set.size(); ++i)
    if (distance2(set[i], c) < distance2(set[best], c)) best = i;
  return best;
}

// A 6-bit DAC level for an 8-bit intensity, and whether the DAC shows it exactly.
uint8_t dac_level(uint8_t v) { return uint8_t((v * 63 + 127) / 255); }
bool dac_exact(Rgb8 c) {
  return emupc::dac6_to_8(dac_level(c.r)) == c.r && emupc::dac6_to_8(dac_level(c.g)) == c.g &&
         emupc::dac6_to_8(dac_level(c.b)) == c.b;
}
Rgb8 dac_snapped(Rgb8 c) {
  return {emupc::dac6_to_8(dac_level(c.r)), emupc::dac6_to_8(dac_level(c.g)),
          emupc::dac6_to_8(dac_level(c.b))};
}

// --- The quantisation library ----------------------------------------------------

struct LiqDeleter {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
  void operator()(liq_image* p) const { liq_image_destroy(p); }
  void operator()(liq_result* p) const { liq_result_destroy(p); }
};
template <class T>
using LiqPtr = std::unique_ptr<T, LiqDeleter>;

std::vector<uint8_t> rgba_of(const RgbImage& img) {
  std::vector<uint8_t> rgba(size_t(img.width) * size_t(img.height) * 4);
  for (size_t i = 0; i < rgba.size() / 4; ++i) {
    std::copy_n(&img.rgb[3 * i], 3, &rgba[4 * i]);
    rgba[4 * i + 3] = 255;
  }
  return rgba;
}

void check(liq_error e, const char* what) {
  if (e != LIQ_OK)
    throw std::runtime_error(std::string("colour quantisation failed: ") + what + " (error " +
                             std::to_string(int(e)) + ")");
}

// The library's palette of at most n colours for the image.
std::vector<Rgb8> library_palette(const RgbImage& img, int n) {
  // The library runs its loops on OpenMP threads, which wait by spinning: one thread a
  // processor makes a build many times slower on a machine busy with other work.
  omp_set_num_threads(worker_threads());
  LiqPtr<liq_attr> attr(liq_attr_create());
  check(liq_set_max_colors(attr.get(), std::clamp(n, 2, 256)), "max colours");
  check(liq_set_speed(attr.get(), 3), "speed");
  std::vector<uint8_t> rgba = rgba_of(img);
  LiqPtr<liq_image> image(liq_image_create_rgba(attr.get(), rgba.data(), img.width, img.height, 0));
  if (!image) throw std::runtime_error("colour quantisation failed: image");
  liq_result* raw = nullptr;
  check(liq_image_quantize(image.get(), attr.get(), &raw), "quantise");
  LiqPtr<liq_result> result(raw);
  const liq_palette* pal = liq_get_palette(result.get());
  std::vector<Rgb8> out;
  for (unsigned i = 0; i < pal->count; ++i)
    out.push_back({pal->entries[i].r, pal->entries[i].g, pal->entries[i].b});
  return out;
}

// --- Choosing n of a fixed set of colours --------------------------------------------

struct Bin {
  float r, g, b;
  float weight;
};

// The image's colours in bins of 5 bits per channel, each at the mean of its pixels.
std::vector<Bin> histogram(const RgbImage& img) {
  std::vector<double> sum(32768 * 4, 0.0);
  for (size_t i = 0; i < size_t(img.width) * size_t(img.height); ++i) {
    const Rgb8 c = pixel(img, i);
    const size_t k = size_t(c.r >> 3) << 10 | size_t(c.g >> 3) << 5 | size_t(c.b >> 3);
    sum[4 * k] += c.r;
    sum[4 * k + 1] += c.g;
    sum[4 * k + 2] += c.b;
    sum[4 * k + 3] += 1;
  }
  std::vector<Bin> bins;
  for (size_t k = 0; k < 32768; ++k)
    if (const double n = sum[4 * k + 3]; n > 0)
      bins.push_back(
          {float(sum[4 * k] / n), float(sum[4 * k + 1] / n), float(sum[4 * k + 2] / n), float(n)});
  return bins;
}

// Picks n of the candidates: the start set, filled up greedily, then single swaps of a
// chosen colour for an unchosen one as long as one lowers the squared error.
std::vector<size_t> choose_subset(const RgbImage& img, const std::vector<Rgb8>& candidates,
                                  std::vector<size_t> chosen, size_t n) {
  const std::vector<Bin> bins = histogram(img);
  const size_t nc = candidates.size();
  std::vector<float> d(bins.size() * nc);
  for (size_t b = 0; b < bins.size(); ++b)
    for (size_t c = 0; c < nc; ++c) {
      const float dr = bins[b].r - candidates[c].r, dg = bins[b].g - candidates[c].g,
                  db = bins[b].b - candidates[c].b;
      d[b * nc + c] = (dr * dr + dg * dg + db * db) * bins[b].weight;
    }
  const auto in_set = [&](size_t c) {
    return std::find(chosen.begin(), chosen.end(), c) != chosen.end();
  };
  const auto error_with = [&](const std::vector<size_t>& set) {
    double e = 0;
    for (size_t b = 0; b < bins.size(); ++b) {
      float best = std::numeric_limits<float>::max();
      for (size_t c : set) best = std::min(best, d[b * nc + c]);
      e += best;
    }
    return e;
  };
  while (chosen.size() < n && chosen.size() < nc) {
    size_t best_c = nc;
    double best_e = std::numeric_limits<double>::max();
    for (size_t c = 0; c < nc; ++c) {
      if (in_set(c)) continue;
      chosen.push_back(c);
      const double e = error_with(chosen);
      chosen.pop_back();
      if (e < best_e) best_e = e, best_c = c;
    }
    chosen.push_back(best_c);
  }
  // Swaps, with the nearest and second nearest chosen colour of each bin at hand.
  std::vector<float> d1(bins.size()), d2(bins.size());
  std::vector<size_t> i1(bins.size());
  for (int round = 0; round < 100; ++round) {
    for (size_t b = 0; b < bins.size(); ++b) {
      d1[b] = d2[b] = std::numeric_limits<float>::max();
      for (size_t s = 0; s < chosen.size(); ++s) {
        const float v = d[b * nc + chosen[s]];
        if (v < d1[b]) {
          d2[b] = d1[b];
          d1[b] = v;
          i1[b] = s;
        } else if (v < d2[b]) {
          d2[b] = v;
        }
      }
    }
    double now = 0;
    for (float v : d1) now += v;
    double best_e = now;
    size_t best_s = 0, best_c = nc;
    for (size_t s = 0; s < chosen.size(); ++s)
      for (size_t c = 0; c < nc; ++c) {
        if (in_set(c)) continue;
        double e = 0;
        for (size_t b = 0; b < bins.size(); ++b)
          e += std::min(i1[b] == s ? d2[b] : d1[b], d[b * nc + c]);
        if (e < best_e - 1e-6 * now) best_e = e, best_s = s, best_c = c;
      }
    if (best_c == nc) break;
    chosen[best_s] = best_c;
  }
  return chosen;
}

// The hue sector (of 24, 15 degrees each, red first) of a clear colour, bright enough
// to show a hue and at least a third saturated; -1 for any other.
int hue_sector(float r, float g, float b) {
  constexpr int sectors = 24;
  const float hi = std::max({r, g, b}), lo = std::min({r, g, b});
  if (hi < 48 || (hi - lo) * 3 < hi) return -1;
  float hue = hi == r   ? 60 * (g - b) / (hi - lo)
              : hi == g ? 120 + 60 * (b - r) / (hi - lo)
                        : 240 + 60 * (r - g) / (hi - lo);
  if (hue < 0) hue += 360;
  return std::min(sectors - 1, int(hue / (360.0f / sectors)));
}

// A few colours for a whole photo go where the pixels are many: a small vivid subject of
// a hue the rest lacks (a red beetle on leaves, 0.2 % of the frame) gets none and comes
// out in the ground's colours. The clear colours that no colour of the palette comes near
// (a brown is no red) are taken by hue sector; each sector of them that holds at least 1
// pixel in 4000 but under 2 % of all takes the place of the colour that is missed least,
// at its pixels' mean, most numerous first; at most one for every 8 colours.
void keep_subjects(const std::vector<Bin>& bins, std::vector<Rgb8>& palette) {
  constexpr float shown_within = 48;  // RGB distance
  const auto nearest_distance2 = [&](float r, float g, float b) {
    float best = std::numeric_limits<float>::max();
    for (Rgb8 c : palette) {
      const float dr = r - c.r, dg = g - c.g, db = b - c.b;
      best = std::min(best, dr * dr + dg * dg + db * db);
    }
    return best;
  };
  double all = 0;
  std::vector<double> sum(24 * 4, 0.0);
  for (const Bin& b : bins) {
    all += b.weight;
    const int s = hue_sector(b.r, b.g, b.b);
    if (s < 0 || nearest_distance2(b.r, b.g, b.b) < shown_within * shown_within) continue;
    sum[4 * size_t(s)] += double(b.r) * b.weight;
    sum[4 * size_t(s) + 1] += double(b.g) * b.weight;
    sum[4 * size_t(s) + 2] += double(b.b) * b.weight;
    sum[4 * size_t(s) + 3] += b.weight;
  }
  std::vector<int> subjects;
  for (int s = 0; s < 24; ++s)
    if (const double n = sum[4 * size_t(s) + 3]; n >= all / 4000 && n < 0.02 * all)
      subjects.push_back(s);
  std::sort(subjects.begin(), subjects.end(),
            [&](int a, int b) { return sum[4 * size_t(a) + 3] > sum[4 * size_t(b) + 3]; });
  std::vector<bool> placed(palette.size(), false);
  size_t budget = palette.size() / 8;
  for (int s : subjects) {
    if (budget == 0 || palette.size() < 2) break;
    const double n = sum[4 * size_t(s) + 3];
    const Rgb8 mean{uint8_t(sum[4 * size_t(s)] / n + 0.5),
                    uint8_t(sum[4 * size_t(s) + 1] / n + 0.5),
                    uint8_t(sum[4 * size_t(s) + 2] / n + 0.5)};
    if (nearest_distance2(mean.r, mean.g, mean.b) < shown_within * shown_within) continue;
    // What losing each colour costs: its pixels' move to their second nearest colour.
    std::vector<double> cost(palette.size(), 0.0);
    for (const Bin& b : bins) {
      float d1 = std::numeric_limits<float>::max(), d2 = d1;
      size_t i1 = 0;
      for (size_t i = 0; i < palette.size(); ++i) {
        const float dr = b.r - palette[i].r, dg = b.g - palette[i].g, db = b.b - palette[i].b;
        const float d = dr * dr + dg * dg + db * db;
        if (d < d1)
          d2 = d1, d1 = d, i1 = i;
        else if (d < d2)
          d2 = d;
      }
      cost[i1] += double(d2 - d1) * b.weight;
    }
    size_t least = palette.size();
    for (size_t i = 0; i < palette.size(); ++i)
      if (!placed[i] && (least == palette.size() || cost[i] < cost[least])) least = i;
    if (least == palette.size()) break;
    palette[least] = mean;
    placed[least] = true;
    --budget;
  }
}

// Moves each colour to the mean of the image colours nearest to it, a few times over
// (k-means on the histogram): the library chooses for the eye, this then lowers the
// squared error in RGB that the DAC's exact colours are judged by. Small subjects of
// their own hue get their colour first (keep_subjects).
std::vector<Rgb8> refine_palette(const RgbImage& img, std::vector<Rgb8> palette) {
  const std::vector<Bin> bins = histogram(img);
  keep_subjects(bins, palette);
  std::vector<double> sum;
  for (int round = 0; round < 8; ++round) {
    sum.assign(palette.size() * 4, 0.0);
    for (const Bin& b : bins) {
      size_t best = 0;
      float best_d = std::numeric_limits<float>::max();
      for (size_t i = 0; i < palette.size(); ++i) {
        const float dr = b.r - palette[i].r, dg = b.g - palette[i].g, db = b.b - palette[i].b;
        const float d = dr * dr + dg * dg + db * db;
        if (d < best_d) best_d = d, best = i;
      }
      sum[4 * best] += b.r * b.weight;
      sum[4 * best + 1] += b.g * b.weight;
      sum[4 * best + 2] += b.b * b.weight;
      sum[4 * best + 3] += b.weight;
    }
    for (size_t i = 0; i < palette.size(); ++i)
      if (const double n = sum[4 * i + 3]; n > 0)
        palette[i] = {uint8_t(sum[4 * i] / n + 0.5), uint8_t(sum[4 * i + 1] / n + 0.5),
                      uint8_t(sum[4 * i + 2] / n + 0.5)};
  }
  return palette;
}

}  // namespace

ReducedImage reduce_colours(const RgbImage& screen, const ColourChoice& choice, Dither dither) {
  if (choice.slots < 1 || choice.slots > 256)
    throw std::invalid_argument("1 to 256 colours at once, not " + std::to_string(choice.slots));
  if (screen.width <= 0 || screen.height <= 0) throw std::invalid_argument("an empty image");
  const size_t pixels = size_t(screen.width) * size_t(screen.height);
  const size_t slots = choice.slots;
  const std::vector<Rgb8>& selectable = choice.set;
  const auto allowed = [&](Rgb8 c) {
    if (selectable.empty()) return dac_exact(c);
    return std::find(selectable.begin(), selectable.end(), c) != selectable.end();
  };

  // The image's own colours, as long as there are few.
  std::vector<Rgb8> distinct;
  {
    std::unordered_map<uint32_t, bool> seen;
    for (size_t i = 0; i < pixels && distinct.size() <= slots; ++i)
      if (seen.emplace(key(pixel(screen, i)), true).second) distinct.push_back(pixel(screen, i));
  }
  const bool exact =
      distinct.size() <= slots && std::all_of(distinct.begin(), distinct.end(), allowed);

  ReducedImage q;
  PaletteFreedom freedom;
  if (!selectable.empty() && selectable.size() <= slots) {
    q.palette = selectable;  // the whole set, in its own order
  } else if (exact) {
    q.palette = distinct;
    std::sort(q.palette.begin(), q.palette.end(), [](Rgb8 a, Rgb8 b) { return key(a) < key(b); });
  } else if (!selectable.empty()) {
    std::vector<size_t> start;
    for (Rgb8 c : library_palette(screen, int(slots))) {
      const size_t s = nearest(selectable, c);
      if (std::find(start.begin(), start.end(), s) == start.end()) start.push_back(s);
    }
    for (size_t s : choose_subset(screen, selectable, start, slots))
      q.palette.push_back(selectable[s]);
    freedom = {PaletteFreedom::Kind::from_set, selectable};
  } else {
    for (Rgb8 c : refine_palette(screen, library_palette(screen, int(slots)))) {
      const Rgb8 s = dac_snapped(c);
      if (std::find(q.palette.begin(), q.palette.end(), s) == q.palette.end())
        q.palette.push_back(s);
    }
    freedom = {PaletteFreedom::Kind::dac, {}};
  }

  // Pixels onto the palette: exactly when every colour is in it.
  {
    std::unordered_map<uint32_t, uint8_t> at;
    for (size_t i = 0; i < q.palette.size(); ++i) at.emplace(key(q.palette[i]), uint8_t(i));
    bool all_in = true;
    q.index.resize(pixels);
    for (size_t i = 0; i < pixels && all_in; ++i) {
      const auto it = at.find(key(pixel(screen, i)));
      if (it == at.end())
        all_in = false;
      else
        q.index[i] = it->second;
    }
    if (all_in) return q;
  }
  switch (dither) {
    case Dither::none:
      q.index = nearest_colours(screen, q.palette);
      break;
    case Dither::diffusion:
      q.index = diffuse_errors(screen, q.palette);
      break;
    case Dither::viewing:
      q.index = diffuse_errors(screen, q.palette);
      dither_for_viewing(screen, q.palette, q.index, freedom);
      break;
  }
  return q;
}

}  // namespace builder

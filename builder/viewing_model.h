// How closely a reduced picture matches its image when seen from a little way off: a
// dithered screen is meant to be seen blurred, its dots merging into the colour they
// stand for. The model blurs both images with a Gaussian of one pixel's standard
// deviation, on the 8-bit values as the monitor is sent them, and compares the results.
#pragma once

#include <vector>

#include "builder/image.h"

namespace builder {

// The viewing model's blur: standard deviation in pixels, and the half width of the
// kernel, where its weight has fallen below 1% of the centre's.
constexpr double viewing_sigma = 1.0;
constexpr int viewing_radius = 3;

// The normalised one-dimensional kernel, taps -viewing_radius..viewing_radius.
std::vector<float> viewing_kernel();

// The image blurred by the model (separably, the edge pixels repeated outward), as
// floats, red, green, blue per pixel.
std::vector<float> viewed(const RgbImage& image);

// Peak signal-to-noise ratio in dB over all three channels (255 the peak), of the
// images themselves and as the model sees them. Images of the same size; an exact
// match gives 99.
double psnr(const RgbImage& a, const RgbImage& b);
double viewed_psnr(const RgbImage& a, const RgbImage& b);

}  // namespace builder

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

// The error the builder lowers when it dithers or recodes a picture for the model. With
// e the difference of the picture and the image (both black beyond the edges), G the
// model's Gaussian, it is E = sum |G*e|^2 + w sum |e|^2: the blurred error, and a share
// of the plain one, which keeps the grain down for a viewer who comes close (with w
// nothing, the dots may stray far from the pixels' colours as long as their blur is
// right). At the weight taken, which gives a pixel's own error half the weight of its
// blurred one, the plain error of photos stays about that of error diffusion alone
// while the blurred one is far lower; with no plain share the blurred error would be
// about 2 dB lower still in 16 colours, the plain one 4 dB higher.
//
// E = sum e . (K*e) with K = G*G + w delta. G*G is a Gaussian again, separable, and held
// to where it falls below 0.2% of its centre.
struct ViewingErrorKernel {
  int radius = 0;
  std::vector<float> taps;  // G*G in one direction, -radius..radius, symmetric to the bit
  float plain = 0;          // w
  float gg(int d) const { return taps[size_t(d + radius)]; }
  // K at the centre: a pixel's weight with itself.
  float centre() const { return gg(0) * gg(0) + plain; }
  // K along a scan line, d pixels apart.
  float along_line(int d) const {
    if (d < 0) d = -d;
    return d > radius ? 0.0f : gg(d) * gg(0) + (d == 0 ? plain : 0.0f);
  }
  // K*v for an image-sized field of three channels per pixel, black beyond the edges,
  // on `threads` threads; every value is summed in the same order whatever their number.
  std::vector<float> spread(const std::vector<float>& v, int width, int height,
                            int threads = 1) const;
};

ViewingErrorKernel viewing_error_kernel();

}  // namespace builder

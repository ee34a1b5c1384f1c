// The seam between the builder and its image module, a shared library of its own that
// holds the image reader and resampler and the image library they use (with its
// ninety-odd libraries): it is loaded by the first call that reads or resamples an image
// (image.h), so that a tool run that does neither starts without them. A program that
// links the reader itself (the library image_reader: tests, benchmarks, fuzz targets)
// uses it directly instead.
//
// Nothing is thrown across the seam: each call gives false with the reason in `why`,
// which the builder throws as ImageError.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "builder/image.h"

namespace builder {

struct ImageCalls {
  bool (*read_image)(std::span<const uint8_t> file, Rgb8 background, uint64_t most_pixels,
                     RgbImage& out, std::string& why);
  bool (*read_png)(std::span<const uint8_t> file, RgbImage& out, std::string& why);
  bool (*read_image_to_screen)(std::span<const uint8_t> file, int width, int height, Fit fit,
                               Rgb8 background, uint64_t most_pixels, ScreenImage& out,
                               std::string& why);
  bool (*resample)(const RgbImage& image, int width, int height, RgbImage& out, std::string& why);
  bool (*fit_to_screen)(const RgbImage& image, int width, int height, Fit fit, Rgb8 background,
                        RgbImage& out, std::string& why);
};

// Starts the image library for this process, once; every call of the reader does so
// itself. In the reader, for what else uses the library beside it (the test fixtures).
void start_image_library();

}  // namespace builder

// The module's one entry, by this name.
extern "C" const builder::ImageCalls* builder_image_calls();
inline constexpr const char* image_calls_entry = "builder_image_calls";

// The image reader of `picexe build`, on the input as an image file in memory (libFuzzer
// hands it over in a buffer of exactly its size): the first byte chooses how the image
// meets a small screen and its background, the rest is the file. Each format's loader
// is reached by the seeds, one small file of each. Images above 256x256 pixels are
// refused before they are decoded, which keeps a run short.
#include <cstdint>

#include "builder/image.h"
#include "fuzz/finding.h"

// The image library's BMP reader goes through ImageMagick, which keeps its decoder's
// settings (some 17K) when it gives up on a damaged file: a leak in that library, not
// here, left out of the leak check so that the target can go on past it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libMagickCore\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  constexpr builder::Fit fits[] = {builder::Fit::automatic, builder::Fit::fit, builder::Fit::fill,
                                   builder::Fit::stretch, builder::Fit::crop};
  const builder::Fit fit = fits[data[0] % 5];
  const builder::Rgb8 background =
      data[0] & 0x80 ? builder::Rgb8{255, 255, 255} : builder::Rgb8{0, 0, 0};
  // Screens smaller and larger than most seeds, with pixels of either shape.
  const int width = data[0] & 0x40 ? 40 : 12, height = data[0] & 0x20 ? 30 : 7;
  try {
    const builder::ScreenImage image = builder::read_image_to_screen(
        {data + 1, size - 1}, width, height, fit, background, uint64_t(1) << 16);
    if (image.screen.width != width || image.screen.height != height ||
        image.screen.rgb.size() != size_t(width) * size_t(height) * 3)
      fuzz::finding("a screen whose pixels do not match its size");
    if (image.image_width <= 0 || image.image_height <= 0 ||
        uint64_t(image.image_width) * uint64_t(image.image_height) > uint64_t(1) << 16)
      fuzz::finding("an image of a size the reader should have refused");
  } catch (const builder::ImageError&) {
  }
  return 0;
}

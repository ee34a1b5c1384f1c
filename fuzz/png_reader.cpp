// The PNG reader of `picexe build`, on the input as an image file (libFuzzer hands it
// over in a buffer of exactly its size).
#include <cstdint>

#include "builder/image.h"
#include "fuzz/finding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const builder::RgbImage image = builder::read_png({data, size});
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() != size_t(image.width) * size_t(image.height) * 3)
      fuzz::finding("an image whose pixels do not match its size");
  } catch (const builder::ImageError&) {
  }
  return 0;
}

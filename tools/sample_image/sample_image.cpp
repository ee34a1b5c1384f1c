// Writes a photo-like test image (gradients, shapes and noise) as a PNG, for the demo
// and for trying `picexe build` without an image of one's own.
//
//   sample_image OUT.PNG [WIDTH HEIGHT [SEED]]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "builder/image.h"
#include "testing/fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: sample_image OUT.PNG [WIDTH HEIGHT [SEED]]\n");
    return 2;
  }
  const int width = argc >= 4 ? std::atoi(argv[2]) : 640;
  const int height = argc >= 4 ? std::atoi(argv[3]) : 480;
  const uint32_t seed = argc == 5 ? uint32_t(std::strtoul(argv[4], nullptr, 10)) : 1;
  if (width < 1 || height < 1 || width > 4096 || height > 4096) {
    std::fprintf(stderr, "sample_image: width and height must be 1 to 4096\n");
    return 2;
  }
  const std::vector<uint8_t> png =
      builder::write_png(fixture::photo_like_image(width, height, seed));
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  if (!out) {
    std::fprintf(stderr, "sample_image: cannot write %s\n", argv[1]);
    return 2;
  }
  return 0;
}

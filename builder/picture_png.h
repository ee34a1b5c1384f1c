// The PNG files the tools write of a picture: a picture of a few colours (every EGA and
// VGA screen has at most 256) as a palette image of exactly those colours, which is
// about half the size of the same pixels in 24 bits and several times quicker to write.
#pragma once

#include <cstdint>
#include <vector>

#include "builder/image.h"

namespace builder {

enum class PngColours : uint8_t {
  fewest,  // a palette image when the picture has at most 256 colours, else 8-bit RGB
  rgb,     // 8-bit RGB always
};

// Codes the picture as a PNG. A palette image holds each colour of the picture once, in
// the order of their first pixels, with 1, 2, 4 or 8 bits a pixel as the count of
// colours needs; it decodes to exactly the picture's pixels. Throws ImageError.
std::vector<uint8_t> write_picture_png(const RgbImage& image, PngColours colours);

}  // namespace builder

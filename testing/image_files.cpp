// Image files of every format read, written with the image library: in the library
// image_fixtures, beside the reader, so that the test patterns need no image library.
#include <vips/vips8>

#include "builder/image_module.h"
#include "testing/fixtures.h"

namespace fixture {

using namespace builder;

std::vector<uint8_t> image_file(const RgbImage& image, std::string_view suffix,
                                const ImageFileOptions& options) {
  using vips::VImage;
  start_image_library();
  VImage v = VImage::new_from_memory(const_cast<uint8_t*>(image.rgb.data()), image.rgb.size(),
                                     image.width, image.height, 3, VIPS_FORMAT_UCHAR)
                 .copy();
  if (!options.alpha.empty())
    v = v.bandjoin(VImage::new_from_memory(const_cast<uint8_t*>(options.alpha.data()),
                                           options.alpha.size(), image.width, image.height, 1,
                                           VIPS_FORMAT_UCHAR));
  // Stored turned back from upright: orientation 6 is shown turned a quarter clockwise,
  // so it is stored turned a quarter anticlockwise; 8 the other way; 3 a half turn; 2,
  // 4, 5 and 7 add a mirror image left to right (5 and 7 after the turn of 8 and 6).
  switch (options.orientation) {
    case 2:
      v = v.fliphor();
      break;
    case 3:
      v = v.rot180();
      break;
    case 4:
      v = v.flipver();
      break;
    case 5:
      v = v.fliphor().rot270();
      break;
    case 6:
      v = v.rot270();
      break;
    case 7:
      v = v.fliphor().rot90();
      break;
    case 8:
      v = v.rot90();
      break;
    default:
      break;
  }
  v = v.copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  if (options.orientation != 1) v.set(VIPS_META_ORIENTATION, options.orientation);
  if (options.cmyk) v = v.icc_transform("cmyk");
  if (options.sixteen_bit)
    v = (v.cast(VIPS_FORMAT_USHORT) * 257)
            .cast(VIPS_FORMAT_USHORT)
            .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
  std::string saver(suffix);
  if (saver == ".jpg") saver += "[Q=95]";
  if (saver == ".webp") saver += "[lossless]";
  void* buffer = nullptr;
  size_t size = 0;
  v.write_to_buffer(saver.c_str(), &buffer, &size);
  std::vector<uint8_t> file(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
  g_free(buffer);
  return file;
}

}  // namespace fixture

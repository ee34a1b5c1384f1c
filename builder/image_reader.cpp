// The image reader and resampler, on the image library: built into the image module
// (image_module.h), and linked directly by the programs that test it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vips/vips8>

#include "builder/image.h"
#include "builder/image_module.h"

namespace builder {

namespace {

using vips::VImage;

// A format read here: the library's loader that takes it from memory, the name a
// message gives it, and the option of that loader which decodes it shrunk by a factor
// (nullptr where the loader has none).
struct Format {
  const char* loader;
  const char* name;
  const char* shrink_option;
};

constexpr Format formats[] = {
    {"VipsForeignLoadJpegBuffer", "JPEG", "shrink"},
    {"VipsForeignLoadPngBuffer", "PNG", nullptr},
    {"VipsForeignLoadNsgifBuffer", "GIF", nullptr},
    {"VipsForeignLoadWebpBuffer", "WebP", "scale"},
    {"VipsForeignLoadTiffBuffer", "TIFF", nullptr},
    // The general loader takes many formats; here only BMP, which has no loader of its
    // own, and is known by the two letters every BMP file begins with.
    {"VipsForeignLoadMagickBuffer", "BMP", nullptr},
};

const Format* format_of(std::span<const uint8_t> file) {
  const char* loader = vips_foreign_find_load_buffer(file.data(), file.size());
  vips_error_clear();
  if (!loader) return nullptr;
  for (const Format& f : formats)
    if (std::strcmp(f.loader, loader) == 0) {
      if (std::strcmp(f.name, "BMP") == 0 && (file.size() < 2 || file[0] != 'B' || file[1] != 'M'))
        return nullptr;
      return &f;
    }
  return nullptr;
}

// The first line of the library's message, without the name of the part that raised it.
std::string detail_of(const vips::VError& e) {
  std::string text = e.what();
  vips_error_clear();
  text = text.substr(0, text.find('\n'));
  const size_t colon = text.find(": ");
  if (colon != std::string::npos && text.find(' ') > colon) text = text.substr(colon + 2);
  return text.empty() ? "no detail given" : text;
}

// A loader's options: sequential reading (each row once, top to bottom, so that a large
// image is never held whole), refusing an image whose data ends early.
vips::VOption* load_options() {
  return VImage::option()
      ->set("access", VIPS_ACCESS_SEQUENTIAL)
      ->set("fail_on", VIPS_FAIL_ON_TRUNCATED);
}

VImage load(std::span<const uint8_t> file, vips::VOption* options) {
  return VImage::new_from_buffer(file.data(), file.size(), "", options);
}

// Orientation as EXIF numbers it: 1 upright; 5 to 8 turned a quarter, so that width and
// height change places.
int orientation_of(const VImage& image) {
  if (image.get_typeof(VIPS_META_ORIENTATION) == 0) return 1;
  const int o = image.get_int(VIPS_META_ORIENTATION);
  return o >= 1 && o <= 8 ? o : 1;
}

// 8-bit sRGB in three bands: the embedded profile applied when there is one, any other
// colour space or depth converted, transparency laid over the background in sRGB values
// (as viewers compose it, not in linear light), and the image turned upright.
VImage to_upright_srgb(VImage image, Rgb8 background) {
  if (image.get_typeof(VIPS_META_ICC_NAME) != 0) {
    try {
      image = image.icc_transform("srgb", VImage::option()
                                              ->set("embedded", true)
                                              ->set("intent", VIPS_INTENT_RELATIVE)
                                              ->set("depth", 8));
    } catch (const vips::VError&) {
      // A profile the colour engine cannot use: the image as if it had none, as viewers
      // show it.
      vips_error_clear();
    }
  }
  image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  if (image.has_alpha())
    image = image.flatten(VImage::option()->set(
        "background",
        std::vector<double>{double(background.r), double(background.g), double(background.b)}));
  if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
  if (image.bands() == 1) image = image.bandjoin({image, image});
  if (image.bands() > 3) image = image.extract_band(0, VImage::option()->set("n", 3));
  if (orientation_of(image) != 1) image = image.autorot();
  return image;
}

// Where the shown part of an image lands on the screen.
struct Placement {
  int src_x, src_y, src_w, src_h;  // the part of the image shown, in its pixels
  int dst_x, dst_y, dst_w, dst_h;  // that part on the screen, after scaling
};

Placement place(int iw, int ih, int sw, int sh, Fit fit) {
  if (fit == Fit::automatic) {
    if (iw == sw && ih == sh) return {0, 0, iw, ih, 0, 0, sw, sh};
    fit = Fit::fit;
  }
  if (fit == Fit::stretch) return {0, 0, iw, ih, 0, 0, sw, sh};
  if (fit == Fit::crop) {
    // Per axis: the whole image centred on the screen, or the screen's middle of it.
    Placement p{};
    auto axis = [](int image, int screen, int& src, int& src_n, int& dst, int& dst_n) {
      src_n = dst_n = std::min(image, screen);
      src = image > screen ? (image - screen) / 2 : 0;
      dst = image < screen ? (screen - image) / 2 : 0;
    };
    axis(iw, sw, p.src_x, p.src_w, p.dst_x, p.dst_w);
    axis(ih, sh, p.src_y, p.src_h, p.dst_y, p.dst_h);
    return p;
  }
  // A screen pixel is `aspect` times as wide as it is high on a 4:3 screen.
  const double aspect = (4.0 / 3.0) * sh / sw;
  const double kx = sw * aspect / iw;  // screen lines per image pixel, by width
  const double ky = double(sh) / ih;
  if (fit == Fit::fill) {
    // The part of the image that covers the screen, scaled to it.
    const double k = std::max(kx, ky);
    const int w = std::clamp(int(std::lround(sw * aspect / k)), 1, iw);
    const int h = std::clamp(int(std::lround(sh / k)), 1, ih);
    return {(iw - w) / 2, (ih - h) / 2, w, h, 0, 0, sw, sh};
  }
  const double k = std::min(kx, ky);
  const int w = std::clamp(int(std::lround(iw * k / aspect)), 1, sw);
  const int h = std::clamp(int(std::lround(ih * k)), 1, sh);
  return {0, 0, iw, ih, (sw - w) / 2, (sh - h) / 2, w, h};
}

// Exactly `width` x `height`: cut, or widened by its edge pixels, where the resampler's
// rounding gave one pixel more or less.
VImage exactly(VImage image, int width, int height) {
  if (image.width() > width || image.height() > height)
    image =
        image.extract_area(0, 0, std::min(width, image.width()), std::min(height, image.height()));
  if (image.width() < width || image.height() < height)
    image = image.embed(0, 0, width, height, VImage::option()->set("extend", VIPS_EXTEND_COPY));
  return image;
}

VImage resampled(VImage image, int width, int height) {
  if (image.width() == width && image.height() == height) return image;
  image = image.resize(double(width) / image.width(),
                       VImage::option()
                           ->set("vscale", double(height) / image.height())
                           ->set("kernel", VIPS_KERNEL_LANCZOS3));
  return exactly(image, width, height);
}

RgbImage to_rgb(const VImage& image) {
  size_t size = 0;
  std::unique_ptr<void, decltype(&g_free)> pixels(image.write_to_memory(&size), g_free);
  RgbImage out(image.width(), image.height());
  if (size != out.rgb.size()) throw ImageError("the image library gave pixels of another size");
  std::memcpy(out.rgb.data(), pixels.get(), size);
  return out;
}

// The upright sRGB image (`full_w` x `full_h` as the file holds it, `image` itself
// possibly decoded smaller) on a screen as `p` says.
RgbImage on_screen(VImage image, int full_w, int full_h, const Placement& p, int sw, int sh,
                   Rgb8 background) {
  // The shown part, in the pixels of the image as decoded.
  const double ax = double(image.width()) / full_w, ay = double(image.height()) / full_h;
  const int x0 = std::clamp(int(std::lround(p.src_x * ax)), 0, image.width() - 1);
  const int y0 = std::clamp(int(std::lround(p.src_y * ay)), 0, image.height() - 1);
  const int x1 = std::clamp(int(std::lround((p.src_x + p.src_w) * ax)), x0 + 1, image.width());
  const int y1 = std::clamp(int(std::lround((p.src_y + p.src_h) * ay)), y0 + 1, image.height());
  if (x0 != 0 || y0 != 0 || x1 != image.width() || y1 != image.height())
    image = image.extract_area(x0, y0, x1 - x0, y1 - y0);
  image = resampled(image, p.dst_w, p.dst_h);
  if (p.dst_x != 0 || p.dst_y != 0 || p.dst_w != sw || p.dst_h != sh)
    image = image.embed(
        p.dst_x, p.dst_y, sw, sh,
        VImage::option()
            ->set("extend", VIPS_EXTEND_BACKGROUND)
            ->set("background", std::vector<double>{double(background.r), double(background.g),
                                                    double(background.b)}));
  return to_rgb(image);
}

VImage from_rgb(const RgbImage& image) {
  // The library only reads these pixels.
  return VImage::new_from_memory(const_cast<uint8_t*>(image.rgb.data()), image.rgb.size(),
                                 image.width, image.height, 3, VIPS_FORMAT_UCHAR);
}

// The shrink factor, at most, that a decoder may apply to an image shown `shrink` times
// smaller: a whole power of two for JPEG's block decoding, leaving at least a factor of two
// to the resampler, which keeps the detail that a block average alone would blur or alias.
double shrink_on_load(const Format& format, double shrink) {
  if (!format.shrink_option || shrink < 4) return 1;
  if (std::strcmp(format.shrink_option, "shrink") == 0)
    return shrink >= 16 ? 8 : shrink >= 8 ? 4 : 2;
  return shrink / 2;
}

// Reads the image, decoded `shrink` times smaller where its format allows, and gives it
// to `use` with its full upright size.
template <typename Use>
auto read_with(std::span<const uint8_t> file, Rgb8 background, uint64_t most_pixels, Use use) {
  start_image_library();
  if (file.empty()) throw ImageError("the file is empty, not an image");
  const Format* format = format_of(file);
  if (!format)
    throw ImageError("not an image of a format read here (" + std::string(image_formats_read) +
                     ")");
  const std::string name = format->name;
  try {
    VImage image = load(file, load_options());
    int w = image.width(), h = image.height();
    const uint64_t pixels = uint64_t(w) * uint64_t(h);
    if (pixels > most_pixels)
      throw ImageError("the " + name + " image is " + std::to_string(w) + "x" + std::to_string(h) +
                       ", " + std::to_string(pixels) + " pixels, more than the " +
                       std::to_string(most_pixels) + " pixels an image may have here");
    if (orientation_of(image) >= 5) std::swap(w, h);
    return use(w, h, [&](double shrink) {
      const double s = shrink_on_load(*format, shrink);
      VImage decoded = image;
      if (s > 1) {
        vips::VOption* options = load_options();
        if (std::strcmp(format->shrink_option, "shrink") == 0)
          options->set(format->shrink_option, int(s));
        else
          options->set(format->shrink_option, 1.0 / s);
        decoded = load(file, options);
      }
      return to_upright_srgb(decoded, background);
    });
  } catch (const vips::VError& e) {
    throw ImageError("the " + name + " image is damaged or cut short (" + detail_of(e) + ")");
  }
}
}  // namespace

// The library's cache of operations is off: a build reads one image, and nothing it
// decoded should stay in memory after it. It works on one thread: with several, an error
// met while decoding (a file cut short) is sometimes lost and the image given as good,
// and the decoders read a file from top to bottom on one thread anyway. Its warnings are
// not shown: what is wrong with a file is said once, in the reader's error.
void start_image_library() {
  static const bool started = [] {
    if (VIPS_INIT("picexe")) throw ImageError("cannot start the image library");
    vips_cache_set_max(0);
    vips_concurrency_set(1);
    g_log_set_handler(
        "VIPS", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    return true;
  }();
  (void)started;
}

// The calls of the seam, in the names image.h gives them.
namespace reader {

RgbImage read_image(std::span<const uint8_t> file, Rgb8 background = {},
                    uint64_t most_pixels = max_image_pixels) {
  return read_with(file, background, most_pixels,
                   [](int, int, auto decode) { return to_rgb(decode(1.0)); });
}

RgbImage read_png(std::span<const uint8_t> file) {
  start_image_library();
  const Format* format = file.empty() ? nullptr : format_of(file);
  if (format && std::strcmp(format->name, "PNG") != 0)
    throw ImageError("not a PNG image but a " + std::string(format->name) + " image");
  return read_image(file);
}

ScreenImage read_image_to_screen(std::span<const uint8_t> file, int width, int height, Fit fit,
                                 Rgb8 background, uint64_t most_pixels) {
  return read_with(file, background, most_pixels, [&](int w, int h, auto decode) {
    const Placement p = place(w, h, width, height, fit);
    const double shrink = std::min(double(p.src_w) / p.dst_w, double(p.src_h) / p.dst_h);
    return ScreenImage{on_screen(decode(shrink), w, h, p, width, height, background), w, h};
  });
}

RgbImage resample(const RgbImage& image, int width, int height) {
  if (width == image.width && height == image.height) return image;
  start_image_library();
  try {
    return to_rgb(resampled(from_rgb(image), width, height));
  } catch (const vips::VError& e) {
    throw ImageError("cannot resample the image (" + detail_of(e) + ")");
  }
}

RgbImage fit_to_screen(const RgbImage& image, int width, int height, Fit fit, Rgb8 background) {
  const Placement p = place(image.width, image.height, width, height, fit);
  if (p.dst_w == width && p.dst_h == height && p.src_w == image.width && p.src_h == image.height &&
      width == image.width && height == image.height)
    return image;
  start_image_library();
  try {
    return on_screen(from_rgb(image), image.width, image.height, p, width, height, background);
  } catch (const vips::VError& e) {
    throw ImageError("cannot bring the image to the screen (" + detail_of(e) + ")");
  }
}

}  // namespace reader

namespace {

// Each call with what it throws as its reason: nothing is thrown across the seam.
template <typename Call>
bool answer(std::string& why, Call call) {
  try {
    call();
    return true;
  } catch (const std::exception& e) {
    why = e.what();
    return false;
  }
}

const ImageCalls calls = {
    [](std::span<const uint8_t> file, Rgb8 background, uint64_t most_pixels, RgbImage& out,
       std::string& why) {
      return answer(why, [&] { out = reader::read_image(file, background, most_pixels); });
    },
    [](std::span<const uint8_t> file, RgbImage& out, std::string& why) {
      return answer(why, [&] { out = reader::read_png(file); });
    },
    [](std::span<const uint8_t> file, int width, int height, Fit fit, Rgb8 background,
       uint64_t most_pixels, ScreenImage& out, std::string& why) {
      return answer(why, [&] {
        out = reader::read_image_to_screen(file, width, height, fit, background, most_pixels);
      });
    },
    [](const RgbImage& image, int width, int height, RgbImage& out, std::string& why) {
      return answer(why, [&] { out = reader::resample(image, width, height); });
    },
    [](const RgbImage& image, int width, int height, Fit fit, Rgb8 background, RgbImage& out,
       std::string& why) {
      return answer(why,
                    [&] { out = reader::fit_to_screen(image, width, height, fit, background); });
    },
};

}  // namespace

}  // namespace builder

extern "C" [[gnu::visibility("default")]] const builder::ImageCalls* builder_image_calls() {
  return &builder::calls;
}

/*
 * Parses colour names and hexadecimal colours, codes pixels as PNG through libpng, and passes
 * reading, resampling and fitting on to a table of functions. That table is fetched on first need,
 * from a reader linked into the program or else from the loaded module, and its pointer is kept
 * for later calls. The table's functions report failure as false with a text, which is turned into
 * an ImageError here. Colour parsing and PNG writing never touch the table, so they work without
 * the module.
 */
#include "builder/image.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "builder/image_module.h"
#include "tools/modules/module_loader.h"

// A program that links the reader itself defines the module's entry; in any other this
// is null, and the module is loaded. The header's declaration is repeated here as weak:
// weak in the header, it would make the module's own definition weak too.
// NOLINTNEXTLINE(readability-redundant-declaration)
extern "C" [[gnu::weak]] const builder::ImageCalls* builder_image_calls();

namespace builder {

namespace {

// A linked reader is preferred to the module. The pointer is stored only once an entry is found,
// so a failed load throws and the next call tries again.
const ImageCalls& image_calls() {
  static const ImageCalls* calls = nullptr;
  if (calls) return *calls;
  if (builder_image_calls) return *(calls = builder_image_calls());
  std::string why;
  using Entry = const ImageCalls*();
  if (Entry* entry = reinterpret_cast<Entry*>(
          modules::module_entry(IMAGE_MODULE_NAME, image_calls_entry, "image module", why)))
    return *(calls = entry());
  throw ImageModuleMissing("cannot read images: " + why);
}

// The call's answer, or its reason thrown.
template <typename T, typename Call>
T called(Call call) {
  // T has to be default constructible, as the call fills it in place; on failure it is dropped. A
  // missing module throws from image_calls() itself and so keeps its own exception type.
  T out;
  std::string why;
  if (!call(image_calls(), out, why)) throw ImageError(why);
  return out;
}

}  // namespace

std::optional<Rgb8> parse_colour(std::string_view text) {
  struct Named {
    const char* name;
    Rgb8 colour;
  };
  static constexpr Named names[] = {
      {"black", {0, 0, 0}},       {"white", {255, 255, 255}}, {"grey", {128, 128, 128}},
      {"gray", {128, 128, 128}},  {"red", {255, 0, 0}},       {"green", {0, 128, 0}},
      {"blue", {0, 0, 255}},      {"yellow", {255, 255, 0}},  {"cyan", {0, 255, 255}},
      {"magenta", {255, 0, 255}},
  };
  std::string lower(text);
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 7Fh can be.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  for (const Named& n : names)
    if (lower == n.name) return n.colour;
  // The # is removed only after the names were compared, so "#red" is not taken as a name and
  // fails at its r.
  std::string_view digits = lower;
  if (!digits.empty() && digits[0] == '#') digits.remove_prefix(1);
  // Also keeps the index below within the six elements of v, and turns away empty text and a lone
  // #.
  if (digits.size() != 3 && digits.size() != 6) return std::nullopt;
  uint8_t v[6];
  for (size_t i = 0; i < digits.size(); ++i) {
    const char c = digits[i];
    if (c >= '0' && c <= '9')
      v[i] = uint8_t(c - '0');
    else if (c >= 'a' && c <= 'f')
      v[i] = uint8_t(c - 'a' + 10);
    else
      return std::nullopt;
  }
  // #rgb stands for #rrggbb.
  if (digits.size() == 3) return Rgb8{uint8_t(v[0] * 17), uint8_t(v[1] * 17), uint8_t(v[2] * 17)};
  // The first digit of each pair is the high half: 1f gives 1 << 4 | 15 = 31.
  return Rgb8{uint8_t(v[0] << 4 | v[1]), uint8_t(v[2] << 4 | v[3]), uint8_t(v[4] << 4 | v[5])};
}

RgbImage read_image(std::span<const uint8_t> file, Rgb8 background, uint64_t most_pixels) {
  return called<RgbImage>([&](const ImageCalls& c, RgbImage& out, std::string& why) {
    return c.read_image(file, background, most_pixels, out, why);
  });
}

RgbImage read_png(std::span<const uint8_t> file) {
  return called<RgbImage>([&](const ImageCalls& c, RgbImage& out, std::string& why) {
    return c.read_png(file, out, why);
  });
}

ScreenImage read_image_to_screen(std::span<const uint8_t> file, int width, int height, Fit fit,
                                 Rgb8 background, uint64_t most_pixels) {
  return called<ScreenImage>([&](const ImageCalls& c, ScreenImage& out, std::string& why) {
    return c.read_image_to_screen(file, width, height, fit, background, most_pixels, out, why);
  });
}

std::vector<uint8_t> code_png(int width, int height, uint32_t format, const void* pixels,
                              const void* colour_map, uint32_t colour_map_entries) {
  // libpng's simplified interface wants the structure zeroed, its opaque pointer null above all,
  // and the version set before the first call.
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = png_uint_32(width);
  png.height = png_uint_32(height);
  png.format = format;
  png.colormap_entries = colour_map_entries;
  png_alloc_size_t size = 0;
  // Once for the size, once into room of that size.
  const auto write = [&](void* to) {
    // The first 0 turns off conversion to 8 bits; the second, the row stride, means rows packed
    // without padding, top row first. On failure libpng leaves its text in png.message.
    if (!png_image_write_to_memory(&png, to, &size, 0, pixels, 0, colour_map))
      throw ImageError(std::string("cannot code the PNG image: ") + png.message);
  };
  // With a null buffer libpng only counts, and leaves the count in size. The second call takes
  // size as the room available and sets it to the bytes written, which the resize then follows.
  write(nullptr);
  std::vector<uint8_t> out(size);
  write(out.data());
  out.resize(size);
  return out;
}

std::vector<uint8_t> write_png(const RgbImage& image) {
  return code_png(image.width, image.height, PNG_FORMAT_RGB, image.rgb.data());
}

RgbImage resample(const RgbImage& image, int width, int height) {
  // Answered before the table is asked for, so an unchanged size needs no image module.
  if (width == image.width && height == image.height) return image;
  return called<RgbImage>([&](const ImageCalls& c, RgbImage& out, std::string& why) {
    return c.resample(image, width, height, out, why);
  });
}

// Unlike resample, this needs the module even for an image already of the screen's size, since
// what each fit means is decided there.
RgbImage fit_to_screen(const RgbImage& image, int width, int height, Fit fit, Rgb8 background) {
  return called<RgbImage>([&](const ImageCalls& c, RgbImage& out, std::string& why) {
    return c.fit_to_screen(image, width, height, fit, background, out, why);
  });
}

}  // namespace builder

// Measures the colour error of `picexe build` against ImageMagick on the same photo-like
// image: mean squared error per pixel (over red, green and blue, 8-bit) and PSNR, for
// each mode, with and without dithering. Prints a table; asserts nothing.
//
// quantise_error [WORKDIR]   (ImageMagick's `convert` is used when it is on the path)
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "builder/fixtures.h"
#include "builder/image.h"
#include "builder/planar.h"
#include "builder/quantise.h"
#include "builder/screen_view.h"

namespace fs = std::filesystem;

namespace {

double mse(const builder::RgbImage& a, const builder::RgbImage& b) {
  double sum = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    const double d = double(a.rgb[i]) - double(b.rgb[i]);
    sum += d * d;
  }
  return sum / double(a.rgb.size());
}

double psnr(double m) { return m > 0 ? 10 * std::log10(255.0 * 255.0 / m) : 99.0; }

size_t colours_in(const builder::RgbImage& img) {
  std::set<uint32_t> s;
  for (size_t i = 0; i < img.rgb.size(); i += 3)
    s.insert(uint32_t(img.rgb[i]) << 16 | uint32_t(img.rgb[i + 1]) << 8 | img.rgb[i + 2]);
  return s.size();
}

void save(const fs::path& p, const builder::RgbImage& img) {
  const auto png = builder::write_png(img);
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

std::optional<builder::RgbImage> load(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  try {
    return builder::read_png(bytes);
  } catch (const builder::ImageError&) {
    return std::nullopt;
  }
}

// A palette image of the given colours, for -remap.
builder::RgbImage palette_image(const std::vector<builder::Rgb8>& colours) {
  builder::RgbImage img(int(colours.size()), 1);
  for (size_t i = 0; i < colours.size(); ++i) {
    img.rgb[3 * i] = colours[i].r;
    img.rgb[3 * i + 1] = colours[i].g;
    img.rgb[3 * i + 2] = colours[i].b;
  }
  return img;
}

bool run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

}  // namespace

int main(int argc, char** argv) {
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "quantise_error";
  fs::create_directories(dir);
  const bool magick = run("convert -version");
  std::printf(
      "photo-like image: builder::fixture::photo_like_image, seed 1, at each screen size\n");
  std::printf(
      "error: mean squared error per channel value (8-bit RGB) against the image; PSNR dB\n");
  std::printf("ImageMagick: %s\n\n",
              magick ? "convert found" : "convert not found, its columns empty");
  std::printf("%-5s %-7s | %-22s %6s %5s | %-22s %6s\n", "mode", "dither", "picexe build: MSE",
              "PSNR", "cols", "ImageMagick: MSE", "PSNR");

  for (const auto& mode : builder::planar_modes()) {
    const auto photo = builder::fixture::photo_like_image(mode.width, mode.height, 1);
    const fs::path in = dir / ("photo_" + std::to_string(mode.number) + ".png");
    save(in, photo);
    for (bool dither : {false, true}) {
      const auto t0 = std::chrono::steady_clock::now();
      const auto q = builder::quantise(mode, photo, {dither});
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      const auto shown = builder::shown_image(
          q.pixels,
          builder::shown_colours(mode, builder::planar_payload(mode, q.pixels, q.colours).header,
                                 q.colours.dac_table));
      const double ours = mse(photo, shown);

      // ImageMagick with the same number of colours; for the EGA modes the colours come
      // from the adapter's set through -remap (16 chosen for 10h, the whole set for the
      // others), for VGA modes any colour, then rounded to the DAC's 6 bits by nothing.
      std::string theirs_text = "-";
      std::string theirs_psnr = "-";
      if (magick) {
        const auto selectable = builder::selectable_colours(mode);
        const std::string d = dither ? "-dither FloydSteinberg" : "+dither";
        const fs::path out =
            dir / ("magick_" + std::to_string(mode.number) + (dither ? "d" : "") + ".png");
        bool ok;
        if (selectable.empty()) {
          ok = run("convert '" + in.string() + "' " + d + " -colors " +
                   std::to_string(builder::colour_slots(mode)) + " PNG24:'" + out.string() + "'");
        } else if (selectable.size() <= size_t(builder::colour_slots(mode))) {
          const fs::path pal = dir / ("set_" + std::to_string(mode.number) + ".png");
          save(pal, palette_image(selectable));
          ok = run("convert '" + in.string() + "' " + d + " -remap '" + pal.string() + "' PNG24:'" +
                   out.string() + "'");
        } else {
          // 16 of the 64: ImageMagick's 16 colours moved onto the EGA's, then the image
          // mapped onto those.
          const fs::path ega = dir / "ega64.png";
          const fs::path chosen = dir / "ega16_chosen.png";
          save(ega, palette_image(selectable));
          ok = run("convert '" + in.string() +
                   "' +dither -colors 16 -unique-colors +dither -remap '" + ega.string() +
                   "' PNG24:'" + chosen.string() + "'") &&
               run("convert '" + in.string() + "' " + d + " -remap '" + chosen.string() +
                   "' PNG24:'" + out.string() + "'");
        }
        if (const auto img = ok ? load(out) : std::nullopt; img && img->width == photo.width) {
          const double m = mse(photo, *img);
          char buf[64];
          std::snprintf(buf, sizeof buf, "%9.1f (%zu colours)", m, colours_in(*img));
          theirs_text = buf;
          std::snprintf(buf, sizeof buf, "%6.2f", psnr(m));
          theirs_psnr = buf;
        }
      }
      char ours_text[64];
      std::snprintf(ours_text, sizeof ours_text, "%9.1f (%5.0f ms)", ours, ms);
      std::printf("%02Xh   %-7s | %-22s %6.2f %5zu | %-22s %6s\n", mode.number,
                  dither ? "yes" : "no", ours_text, psnr(ours), colours_in(shown),
                  theirs_text.c_str(), theirs_psnr.c_str());
    }
  }
  return 0;
}

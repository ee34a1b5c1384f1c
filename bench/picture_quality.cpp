// How good `picexe build`'s pictures look beside what pngquant and ImageMagick make of
// the same photos: for every photo and mode, PSNR of the shown picture (as `extract`
// writes it) against the photo scaled to the mode's screen, as the viewing model sees
// them (both blurred with a Gaussian of one pixel's standard deviation) and plain; and
// the wall time of each build. Prints a table; asserts nothing.
//
//   picture_quality [--work DIR] [NAME=]PHOTO...   (JPEG or PNG; bench/setup_photos.sh
//                                       installs the tools and lists the table's photos)
//
// Anchors, made from the same scaled photo in the same run:
// - 12h: pngquant, 16 colours, Floyd-Steinberg;
// - 13h and the 256-colour super-VGA screens: pngquant, 256 colours, Floyd-Steinberg,
//   every colour then rounded to the DAC's 6 bits a gun;
// - 10h: ImageMagick's Floyd-Steinberg -remap onto the EGA's 16 default colours, and onto
//   its own 16 colours (-colors 16) moved to the nearest of the EGA's 64;
// - 0Dh and 0Eh: ImageMagick's Floyd-Steinberg -remap onto the 16 colours of the
//   200-line signal.
// The super-VGA screens (640x480, 800x600 and 1024x768 in 256 colours) are measured
// on the colour reduction alone, called in this program; its time is given instead.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/photo_args.h"
#include "builder/colour_reduction.h"
#include "builder/image.h"
#include "builder/planar.h"
#include "builder/quantise.h"
#include "builder/viewing_model.h"
#include "emupc/vga/colour_tables.h"

namespace fs = std::filesystem;

namespace {

using builder::Rgb8;
using builder::RgbImage;

using bench::load;
using bench::quoted;
using bench::run;
using bench::save;

// Wall time of the whole child process, shell start included. The time comes back even when the
// command fails, so callers must look at ok before using the result.
double seconds_of(const std::string& cmd, bool& ok) {
  const auto t0 = std::chrono::steady_clock::now();
  ok = run(cmd);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A palette image of the given colours, for -remap.
RgbImage palette_image(const std::vector<Rgb8>& colours) {
  // One row with a pixel per colour: 16 colours give a 16x1 image.
  RgbImage img(int(colours.size()), 1);
  for (size_t i = 0; i < colours.size(); ++i) {
    img.rgb[3 * i] = colours[i].r;
    img.rgb[3 * i + 1] = colours[i].g;
    img.rgb[3 * i + 2] = colours[i].b;
  }
  return img;
}

// Every value as the DAC shows its nearest 6-bit level.
RgbImage dac_rounded(RgbImage img) {
  // Adding 127, half of 255 rounded down, makes the integer division round to nearest: 100 gives
  // (6300 + 127) / 255 = 25, and 128 gives (8064 + 127) / 255 = 32. The level then goes back to 8
  // bits so that it can be compared with the screen.
  for (auto& v : img.rgb) v = emupc::dac6_to_8(uint8_t((v * 63 + 127) / 255));
  return img;
}

// A default Score has ok false and stands for a picture that could not be made; cell() and print()
// test ok before they use the numbers.
struct Score {
  double viewed = 0, plain = 0;
  bool ok = false;
};

Score score(const std::optional<RgbImage>& shown, const RgbImage& screen) {
  // The PSNRs compare pixel with pixel, so a picture of another size counts as no picture at all.
  if (!shown || shown->width != screen.width || shown->height != screen.height) return {};
  return {builder::viewed_psnr(*shown, screen), builder::psnr(*shown, screen), true};
}

// Both forms are 13 characters wide, which keeps the columns in line: two numbers of five around "
// / ", or a dash in the middle of blanks.
std::string cell(const Score& s) {
  if (!s.ok) return "      -      ";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%5.2f / %5.2f", s.viewed, s.plain);
  return buf;
}

// An empty string means that the tool was not found; pngquant() and magick_remap() then return
// nullopt and their cells show a dash. The path of picexe is fixed when the program is compiled.
struct Tools {
  std::string picexe = PICEXE_PATH;
  std::string convert;
  std::string pngquant;
};

// The 16 colours an EGA shows by default in its 16-colour modes.
std::vector<Rgb8> ega_default_16() {
  // These are indexes into kEga64, not a plain count from 0: the seventh is 0x14 where 0x06 might
  // be expected, and the bright half starts at 0x38.
  const uint8_t values[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                              0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  std::vector<Rgb8> out;
  for (uint8_t v : values) out.push_back(emupc::kEga64[v]);
  return out;
}

// Runs pngquant with at most the given number of colours. A missing tool, a non-zero exit status
// and an unreadable result all end as nullopt.
std::optional<RgbImage> pngquant(const Tools& t, const fs::path& in, int colours,
                                 const fs::path& out) {
  if (t.pngquant.empty()) return std::nullopt;
  fs::remove(out);
  if (!run(t.pngquant + " --force --floyd=1 --output " + quoted(out) + " " +
           std::to_string(colours) + " " + quoted(in)))
    return std::nullopt;
  // Back as 8-bit RGB.
  return load(out);
}

// Maps the picture onto the colours found in the palette image, with error diffusion. The PNG24:
// prefix has ImageMagick write plain RGB however few colours are left.
std::optional<RgbImage> magick_remap(const Tools& t, const fs::path& in, const fs::path& palette,
                                     const fs::path& out) {
  if (t.convert.empty()) return std::nullopt;
  if (!run(t.convert + " " + quoted(in) + " -dither FloydSteinberg -remap " + quoted(palette) +
           " PNG24:" + quoted(out)))
    return std::nullopt;
  return load(out);
}

// One line of the table. The scores best, fs and none belong to the three dithers, and inside this
// struct fs is a score, not the filesystem alias. The time is that of the best dither alone, and
// time_of says what was timed.
struct Row {
  std::string photo, mode;
  Score best, fs, none;
  std::vector<std::pair<std::string, Score>> anchors;
  double seconds = 0;
  std::string time_of;
};

void print(const Row& r) {
  std::printf("%-13s %-9s | %s | %s | %s |", r.photo.c_str(), r.mode.c_str(), cell(r.best).c_str(),
              cell(r.fs).c_str(), cell(r.none).c_str());
  // -1 marks that no anchor succeeded. Otherwise the lead is taken against the highest viewed
  // score: 34.10 for ours with anchors at 33.00 and 33.60 prints +0.50.
  double best_anchor = -1;
  for (const auto& [name, s] : r.anchors) {
    std::printf(" %-14s %s |", name.c_str(), cell(s).c_str());
    if (s.ok) best_anchor = std::max(best_anchor, s.viewed);
  }
  // The header has room for two anchors, so rows with fewer are padded with blank cells to keep
  // the lead and the time under their headings.
  for (size_t k = r.anchors.size(); k < 2; ++k) std::printf(" %-14s %s |", "", "             ");
  if (best_anchor >= 0 && r.best.ok)
    std::printf(" %+5.2f", r.best.viewed - best_anchor);
  else
    std::printf("   -  ");
  std::printf(" | %5.2f s %s\n", r.seconds, r.time_of.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = bench::photo_args(argc, argv, "picture_quality");
  if (!args) return 2;
  const fs::path& work = args->work;
  const auto& photos = args->photos;
  Tools tools;
  for (const char* c : {"/usr/bin/convert", "/usr/bin/magick"})
    if (tools.convert.empty() && fs::exists(c)) tools.convert = c;
  if (fs::exists("/usr/bin/pngquant")) tools.pngquant = "/usr/bin/pngquant";

  std::printf("PSNR in dB, viewed (both blurred, Gaussian sigma 1 px) / plain, of the shown\n");
  std::printf("picture against the photo scaled to the screen. 'lead' is ours (best) minus\n");
  std::printf("the best anchor, viewed. Times: the whole `picexe build` run (PNG in, file\n");
  std::printf("out) for the modes; the colour reduction alone for the super-VGA screens.\n");
  std::printf("ImageMagick: %s; pngquant: %s\n\n",
              tools.convert.empty() ? "not found" : tools.convert.c_str(),
              tools.pngquant.empty() ? "not found" : tools.pngquant.c_str());
  std::printf("%-13s %-9s | %-13s | %-13s | %-13s | %-28s | %-28s | %-5s | %s\n", "photo", "mode",
              "ours best", "ours fs", "ours none", "anchor", "anchor", "lead", "time (best)");

  const fs::path ega200 = work / "ega200.png", ega16 = work / "ega16.png",
                 ega64 = work / "ega64.png";
  save(ega200, palette_image({emupc::kEga200Line.begin(), emupc::kEga200Line.end()}));
  save(ega16, palette_image(ega_default_16()));
  save(ega64, palette_image({emupc::kEga64.begin(), emupc::kEga64.end()}));

  for (const auto& [name, photo] : photos) {
    const fs::path original = work / (name + ".png");
    if (photo.extension() == ".png")
      fs::copy_file(photo, original, fs::copy_options::overwrite_existing);
    else if (tools.convert.empty() ||
             !run(tools.convert + " " + quoted(photo) + " PNG24:" + quoted(original))) {
      std::fprintf(stderr, "%s: cannot be read (ImageMagick turns JPEG into PNG)\n", photo.c_str());
      continue;
    }
    const auto image = load(original);
    if (!image) continue;

    for (uint8_t number : {0x0D, 0x0E, 0x10, 0x12, 0x13}) {
      const builder::PlanarMode& mode = *builder::find_planar_mode(number);
      const RgbImage screen =
          builder::fit_to_screen(*image, mode.width, mode.height, builder::Fit::automatic);
      const std::string tag = name + "_" + std::to_string(number);
      const fs::path scaled = work / (tag + "_screen.png");
      save(scaled, screen);
      Row row;
      row.photo = name;
      char label[16];
      std::snprintf(label, sizeof label, "%02Xh", number);
      row.mode = label;
      for (const char* how : {"best", "fs", "none"}) {
        const fs::path exe = work / (tag + "_" + how + ".exe"),
                       shown = work / (tag + "_" + how + ".png");
        bool ok = false;
        const double s = seconds_of(tools.picexe + " build " + quoted(original) + " -o " +
                                        quoted(exe) + " --mode " + label + " --dither " + how,
                                    ok);
        ok = ok && run(tools.picexe + " extract " + quoted(exe) + " -o " + quoted(shown));
        const Score sc = ok ? score(load(shown), screen) : Score{};
        if (std::string(how) == "best") row.best = sc, row.seconds = s;
        if (std::string(how) == "fs") row.fs = sc;
        if (std::string(how) == "none") row.none = sc;
      }
      row.time_of = "build";
      const fs::path a = work / (tag + "_anchor_a.png"), b = work / (tag + "_anchor_b.png");
      switch (number) {
        case 0x0D:
        case 0x0E:
          row.anchors.push_back(
              {"IM 200-line", score(magick_remap(tools, scaled, ega200, a), screen)});
          break;
        case 0x10: {
          row.anchors.push_back(
              {"IM EGA 16", score(magick_remap(tools, scaled, ega16, a), screen)});
          const fs::path chosen = work / (tag + "_im16.png");
          const bool ok =
              !tools.convert.empty() && run(tools.convert + " " + quoted(scaled) +
                                            " +dither -colors 16 -unique-colors +dither -remap " +
                                            quoted(ega64) + " PNG24:" + quoted(chosen));
          row.anchors.push_back(
              {"IM 16 of 64",
               ok ? score(magick_remap(tools, scaled, chosen, b), screen) : Score{}});
          break;
        }
        case 0x12:
          row.anchors.push_back({"pngquant 16", score(pngquant(tools, scaled, 16, a), screen)});
          break;
        default: {
          auto q = pngquant(tools, scaled, 256, a);
          if (q) q = dac_rounded(*q);
          row.anchors.push_back({"pngquant 256", score(q, screen)});
        }
      }
      print(row);
    }

    // 256 of the DAC's colours on super-VGA screens.
    for (auto [w, h] : {std::pair{640, 480}, std::pair{800, 600}, std::pair{1024, 768}}) {
      const RgbImage screen = builder::fit_to_screen(*image, w, h, builder::Fit::automatic);
      const fs::path scaled = work / (name + "_" + std::to_string(w) + "_screen.png");
      save(scaled, screen);
      Row row;
      row.photo = name;
      row.mode = std::to_string(w) + "x" + std::to_string(h);
      for (builder::Dither d :
           {builder::Dither::viewing, builder::Dither::diffusion, builder::Dither::none}) {
        const auto t0 = std::chrono::steady_clock::now();
        const builder::ReducedImage r =
            builder::reduce_colours(screen, builder::ColourChoice::any_of_dac(256), d);
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        RgbImage shown(w, h);
        for (size_t i = 0; i < r.index.size(); ++i) {
          const Rgb8 c = r.palette[r.index[i]];
          shown.rgb[3 * i] = c.r;
          shown.rgb[3 * i + 1] = c.g;
          shown.rgb[3 * i + 2] = c.b;
        }
        const Score sc = score(shown, screen);
        if (d == builder::Dither::viewing) row.best = sc, row.seconds = s;
        if (d == builder::Dither::diffusion) row.fs = sc;
        if (d == builder::Dither::none) row.none = sc;
      }
      row.time_of = "reduction";
      auto q = pngquant(tools, scaled, 256, work / (name + "_" + std::to_string(w) + "_pq.png"));
      if (q) q = dac_rounded(*q);
      row.anchors.push_back({"pngquant 256", score(q, screen)});
      print(row);
    }
  }
  return 0;
}

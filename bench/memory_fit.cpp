// How `picexe build` fits line-coded pictures of photos into DOS's memory: for every
// photo, covering the screen (--fit fill, the busiest case), and every line-coded size
// on the ET4000, the file --force writes (the unbounded picture), the file build writes
// by default, how far below the unbounded one it is as the viewing model sees them
// (build's own figure, blurred PSNR against the photo scaled to the screen), the wall
// time each build takes (the least of two runs) and the time of the fit alone, called in
// this program on the same picture (the least of three). Prints a table; asserts
// nothing.
//
//   memory_fit [--work DIR] [NAME=]PHOTO...   (JPEG or PNG: bench/setup_photos.sh
//                                  installs ImageMagick and lists the table's photos)
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/photo_args.h"
#include "builder/image.h"
#include "builder/line_coded.h"
#include "builder/line_fit.h"
#include "builder/quantise.h"
#include "testing/shell.h"

namespace fs = std::filesystem;

namespace {

struct Build {
  bool ok = false;
  double seconds = 0;
  uintmax_t bytes = 0;
  std::string said;  // standard error
};

// picexe build, twice; the shorter time.
Build build(const fs::path& png, const fs::path& exe, const std::string& options,
            const fs::path& err) {
  Build b;
  b.seconds = 1e9;
  for (int i = 0; i < 2; ++i) {
    const std::string cmd = std::string(PICEXE_PATH) + " build " +
                            fixture::shell_quoted(png.string()) + " -o " +
                            fixture::shell_quoted(exe.string()) + " " + options + " >/dev/null 2>" +
                            fixture::shell_quoted(err.string());
    const auto t0 = std::chrono::steady_clock::now();
    const int status = std::system(cmd.c_str());
    b.seconds = std::min(
        b.seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    b.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  std::ifstream in(err);
  b.said.assign(std::istreambuf_iterator<char>(in), {});
  if (b.ok) b.bytes = fs::file_size(exe);
  return b;
}

// The fit alone, as build makes it: the least wall time of three; 0 when the picture
// needs none.
double fit_seconds(const fs::path& png, const builder::LineCodedMode& mode) {
  std::ifstream in(png, std::ios::binary);
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  const builder::RgbImage screen =
      builder::fit_to_screen(builder::read_png(bytes), mode.width, mode.height, builder::Fit::fill);
  const builder::QuantisedPicture q =
      builder::quantise_line_coded(mode, screen, {builder::Dither::viewing});
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    builder::QuantisedPicture fitted = q;
    const auto t0 = std::chrono::steady_clock::now();
    const auto f = builder::fit_line_coded_file(mode, format::chipset::et4000, screen, fitted,
                                                builder::conventional_memory_limit);
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (!f) return 0;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = bench::photo_args(argc, argv, "memory_fit");
  if (!args) return 2;
  const fs::path& work = args->work;
  const auto& photos = args->photos;
  std::string convert;
  for (const char* c : {"/usr/bin/convert", "/usr/bin/magick"})
    if (convert.empty() && fs::exists(c)) convert = c;

  std::printf("Line-coded pictures on the ET4000 within 600K of conventional memory, the\n");
  std::printf("photo covering the screen (--fit fill): the unbounded picture (--force), the\n");
  std::printf("fitted one (the default), dB below the unbounded one as the viewing model\n");
  std::printf("sees them, the time of each build and of the fit alone.\n\n");
  std::printf("%-13s %-12s | %10s | %10s | %8s | %8s | %8s | %8s | %s\n", "photo", "size",
              "unbounded", "fitted", "dB below", "time", "fit time", "added", "fit alone");
  for (const auto& [name, photo] : photos) {
    const fs::path png = work / (name + ".png");
    if (photo.extension() == ".png") {
      fs::copy_file(photo, png, fs::copy_options::overwrite_existing);
    } else if (convert.empty() ||
               std::system((convert + " " + fixture::shell_quoted(photo.string()) +
                            " PNG24:" + fixture::shell_quoted(png.string()) + " >/dev/null 2>&1")
                               .c_str()) != 0) {
      std::fprintf(stderr, "%s: cannot be read (ImageMagick turns JPEG into PNG)\n", photo.c_str());
      continue;
    }
    for (const char* size : {"1024x768x256", "800x600x256", "1024x768x16", "800x600x16"}) {
      const std::string mode = std::string("--mode ") + size + " --chipset et4000 --fit fill";
      const fs::path err = work / "stderr";
      const Build whole = build(png, work / "WHOLE.EXE", mode + " --force", err);
      const Build fitted = build(png, work / "FIT.EXE", mode, err);
      if (!whole.ok) {
        std::printf("%-13s %-12s | build failed\n", name.c_str(), size);
        continue;
      }
      const size_t at = fitted.said.find("about ");
      const std::string db =
          at == std::string::npos
              ? "-"
              : fitted.said.substr(at + 6, fitted.said.find(' ', at + 6) - at - 6);
      const auto line_mode = builder::parse_line_coded_mode(size);
      const double alone = at == std::string::npos ? 0 : fit_seconds(png, *line_mode);
      std::printf("%-13s %-12s | %10ju | %10s | %8s | %7.2fs | %7.2fs | %+7.2fs | %.2fs\n",
                  name.c_str(), size, whole.bytes,
                  fitted.ok ? std::to_string(fitted.bytes).c_str() : "refused", db.c_str(),
                  whole.seconds, fitted.seconds, fitted.seconds - whole.seconds, alone);
      std::fflush(stdout);
    }
  }
  return 0;
}

// How long `picexe build` takes beside pngquant on the same file: a photo scaled to
// 640x480, built in mode 12h with the default dithering, against `pngquant 16` (its
// default Floyd-Steinberg), both held to 4 OpenMP threads. Each is run several times,
// the two in turn so that other work on the machine falls on both alike; the table gives
// the shortest and the median wall time of each and their ratios, and the processor
// time. Prints figures; asserts nothing.
//
//   build_speed [--runs N] [--work DIR] [--picexe PATH] [NAME=]PHOTO...
//       (bench/setup_photos.sh installs pngquant and ImageMagick and lists the photos;
//       --picexe times another build of the tool, such as one from before a change)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "bench/photo_args.h"
#include "builder/image.h"

namespace fs = std::filesystem;

namespace {

constexpr int threads = 4;

struct Timing {
  std::vector<double> wall;
  double cpu = 0;  // user and system, all runs
  bool ok = true;

  double shortest() const { return *std::min_element(wall.begin(), wall.end()); }
  double median() const {
    std::vector<double> w = wall;
    std::sort(w.begin(), w.end());
    return w[w.size() / 2];
  }
};

double children_cpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void time_once(const std::string& cmd, Timing& t) {
  const double cpu0 = children_cpu();
  const auto t0 = std::chrono::steady_clock::now();
  t.ok = bench::run("OMP_NUM_THREADS=" + std::to_string(threads) + " " + cmd) && t.ok;
  t.wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  t.cpu += children_cpu() - cpu0;
}

}  // namespace

int main(int argc, char** argv) {
  // Its own options; the rest are those of every photo benchmark.
  std::string picexe = PICEXE_PATH;
  int runs = 7;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--picexe" && i + 1 < argc)
      picexe = argv[++i];
    else
      rest.push_back(argv[i]);
  }
  const auto args = bench::photo_args(int(rest.size()), rest.data(), "build_speed");
  if (!args) return 2;
  const fs::path& work = args->work;
  const std::string pngquant = bench::find_tool({"/usr/bin/pngquant"});
  const std::string convert = bench::find_tool({"/usr/bin/convert", "/usr/bin/magick"});
  if (pngquant.empty()) {
    std::fprintf(stderr, "build_speed: pngquant not found (bench/setup_photos.sh installs it)\n");
    return 2;
  }

  std::printf("640x480 photos, mode 12h with the default dithering against pngquant 16, %d\n",
              threads);
  std::printf("threads each, %d runs each in turn. Wall seconds: shortest / median; ratio =\n",
              runs);
  std::printf("ours / pngquant; cpu: processor seconds a run.\n\n");
  std::printf("%-13s | %-15s %-6s | %-15s %-6s | %-13s\n", "photo", "picexe build", "cpu",
              "pngquant 16", "cpu", "ratio");
  double ours_short = 0, ours_median = 0, theirs_short = 0, theirs_median = 0;
  for (const auto& [name, photo] : args->photos) {
    const auto image = bench::photo_as_png(photo, work / (name + "_photo.png"), convert);
    if (!image) {
      std::fprintf(stderr, "%s: cannot be read (ImageMagick turns JPEG into PNG)\n", photo.c_str());
      continue;
    }
    const fs::path screen = work / (name + ".png");
    bench::save(screen, builder::fit_to_screen(*image, 640, 480, builder::Fit::automatic));
    const std::string build = picexe + " build " + bench::quoted(screen) + " -o " +
                              bench::quoted(work / (name + ".exe")) + " --mode 12h";
    const std::string quantise = pngquant + " --force --output " +
                                 bench::quoted(work / (name + "_16.png")) + " 16 " +
                                 bench::quoted(screen);
    Timing ours, theirs;
    for (int k = 0; k < runs; ++k) {
      time_once(build, ours);
      time_once(quantise, theirs);
    }
    if (!ours.ok || !theirs.ok) {
      std::fprintf(stderr, "%s: %s failed\n", name.c_str(), ours.ok ? "pngquant" : "picexe build");
      continue;
    }
    std::printf("%-13s | %6.3f / %6.3f %6.3f | %6.3f / %6.3f %6.3f | %5.2f / %5.2f\n", name.c_str(),
                ours.shortest(), ours.median(), ours.cpu / runs, theirs.shortest(), theirs.median(),
                theirs.cpu / runs, ours.shortest() / theirs.shortest(),
                ours.median() / theirs.median());
    std::fflush(stdout);
    ours_short += ours.shortest(), ours_median += ours.median();
    theirs_short += theirs.shortest(), theirs_median += theirs.median();
  }
  if (theirs_short > 0)
    std::printf("%-13s | %6.3f / %6.3f %6s | %6.3f / %6.3f %6s | %5.2f / %5.2f\n", "all",
                ours_short, ours_median, "", theirs_short, theirs_median, "",
                ours_short / theirs_short, ours_median / theirs_median);
  return 0;
}

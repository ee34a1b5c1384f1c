// How fast the host tool is where shell loops and batches feel it: the PNG coding of
// extract (palette against 24-bit RGB, in this process), extract's pictures a second
// (one process a file, and one batch with -d on 1, 4 and every processor), and the
// start-up time and loaded libraries of a subcommand that opens no window, beside a
// program that links the PNG library alone. Prints figures; asserts nothing.
//
//   tool_speed [--picexe PATH] [--copies N] [--runs N] [--work DIR]
//
// --picexe measures another build of the tool (an older one, say: the options it does
// not know show as "n/a"). Default: extract's default, a palette image where the picture
// has at most 256 colours.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "builder/extract.h"
#include "builder/file_report.h"
#include "builder/image.h"
#include "builder/picture_png.h"
#include "testing/fixtures.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Runs a program with its output thrown away (or standard error into `err_file`), and
// with `environment` added; its exit code, or -1.
int run(const std::vector<std::string>& args, const std::string& err_file = "",
        const std::vector<std::string>& environment = {}) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO,
                                   err_file.empty() ? "/dev/null" : err_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> strings = args;
  std::vector<char*> argv;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = environment;
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_all(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Picture {
  const char* name;
  std::vector<std::string> build;
  fs::path file;
};

// Mean wall time of `runs` runs of `args`, in milliseconds; none when one fails.
std::optional<double> mean_ms(const std::vector<std::string>& args, int runs) {
  const auto t0 = Clock::now();
  for (int i = 0; i < runs; ++i)
    if (run(args) != 0) return std::nullopt;
  return seconds_since(t0) * 1000 / runs;
}

// The shared objects the dynamic loader initialises for `args` (LD_DEBUG=libs).
int libraries_loaded(const std::vector<std::string>& args, const fs::path& work) {
  const fs::path log = work / "ld_debug.txt";
  run(args, log.string(), {"LD_DEBUG=libs"});
  std::ifstream in(log);
  int count = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find("calling init: ") != std::string::npos) ++count;
  return count;
}

std::string figure(std::optional<double> v, const char* format) {
  if (!v) return "n/a";
  char buf[32];
  std::snprintf(buf, sizeof buf, format, *v);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Speed of extract and of picexe's start-up", "tool_speed"};
  std::string picexe = PICEXE_PATH;
  int copies = 6, runs = 100;
  std::string work_dir = (fs::temp_directory_path() / "tool_speed").string();
  app.add_option("--picexe", picexe, "the picexe to measure");
  app.add_option("--copies", copies, "copies of each picture in the extract runs")
      ->check(CLI::Range(1, 1000));
  app.add_option("--runs", runs, "runs of the start-up measurement")->check(CLI::Range(1, 100000));
  app.add_option("--work", work_dir, "the working directory (emptied first)");
  CLI11_PARSE(app, argc, argv);
  const fs::path work = work_dir;
  fs::remove_all(work);
  fs::create_directories(work / "in");

  // Pictures of a photo in the kinds of mode people make, built by this build's picexe
  // (the one measured may be older and build otherwise).
  const fs::path photo = work / "photo.png";
  write_all(photo, builder::write_png(fixture::photo_like_image(1024, 768)));
  std::vector<Picture> pictures = {
      {"10h", {"--mode", "10h"}, {}},
      {"12h", {"--mode", "12h"}, {}},
      {"13h", {"--mode", "13h"}, {}},
      {"640x480x256", {"--mode", "640x480x256", "--chipset", "et4000"}, {}},
      {"800x600x16", {"--mode", "800x600x16", "--chipset", "et4000"}, {}},
      {"1024x768x256", {"--mode", "1024x768x256", "--chipset", "et4000", "--force"}, {}},
  };
  std::vector<std::string> files;
  for (Picture& p : pictures) {
    p.file = work / (std::string("P") + p.name + ".EXE");
    std::vector<std::string> args = {PICEXE_PATH, "build", photo.string(), "-o", p.file.string()};
    args.insert(args.end(), p.build.begin(), p.build.end());
    if (run(args) != 0) {
      std::fprintf(stderr, "tool_speed: cannot build the %s picture\n", p.name);
      return 1;
    }
    const std::vector<uint8_t> bytes = read_all(p.file);
    for (int k = 0; k < copies; ++k) {
      const fs::path copy =
          work / "in" / (std::string("P") + p.name + "_" + std::to_string(k) + ".EXE");
      write_all(copy, bytes);
      files.push_back(copy.string());
    }
  }

  std::printf("PNG coding of extract's pictures, in this process (ms a picture, bytes)\n");
  std::printf("  %-14s %10s %10s %8s %10s %10s\n", "mode", "palette", "RGB", "faster", "palette B",
              "RGB B");
  for (const Picture& p : pictures) {
    const std::vector<uint8_t> bytes = read_all(p.file);
    const builder::ExtractedPicture x = builder::extract_picture(bytes, builder::inspect(bytes));
    double ms[2] = {};
    size_t size[2] = {};
    const builder::PngColours kinds[2] = {builder::PngColours::fewest, builder::PngColours::rgb};
    for (int k = 0; k < 2; ++k) {
      const int reps = 10;
      const auto t0 = Clock::now();
      for (int i = 0; i < reps; ++i) size[k] = builder::write_picture_png(x.shown, kinds[k]).size();
      ms[k] = seconds_since(t0) * 1000 / reps;
    }
    std::printf("  %-14s %10.1f %10.1f %7.1fx %10zu %10zu\n", p.name, ms[0], ms[1], ms[1] / ms[0],
                size[0], size[1]);
  }

  std::printf("\nextract of %zu pictures (%d of each kind), pictures a second\n", files.size(),
              copies);
  std::printf("  %-36s %10s %10s\n", "", "default", "--rgb");
  const fs::path out = work / "out";
  const auto rate = [&](const std::vector<std::vector<std::string>>& commands) {
    fs::remove_all(out);
    fs::create_directories(out);
    const auto t0 = Clock::now();
    for (const auto& c : commands)
      if (run(c) != 0) return std::optional<double>();
    return std::optional<double>(double(files.size()) / seconds_since(t0));
  };
  const auto single = [&](bool rgb) {
    std::vector<std::vector<std::string>> commands;
    for (const std::string& f : files) {
      std::vector<std::string> c = {picexe, "extract", f, "-o",
                                    (out / (fs::path(f).stem().string() + ".png")).string()};
      if (rgb) c.push_back("--rgb");
      commands.push_back(c);
    }
    return rate(commands);
  };
  const auto batch = [&](bool rgb, const std::string& jobs) {
    std::vector<std::string> c = {picexe, "extract"};
    c.insert(c.end(), files.begin(), files.end());
    c.insert(c.end(), {"-d", out.string()});
    if (!jobs.empty()) c.insert(c.end(), {"-j", jobs});
    if (rgb) c.push_back("--rgb");
    return rate({c});
  };
  const auto row = [](const std::string& name, std::optional<double> a, std::optional<double> b) {
    std::printf("  %-36s %10s %10s\n", name.c_str(), figure(a, "%.1f").c_str(),
                figure(b, "%.1f").c_str());
  };
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  row("one process a file", single(false), single(true));
  row("-d (" + std::to_string(cores) + " processors)", batch(false, ""), batch(true, ""));
  row("-d -j 1", batch(false, "1"), batch(true, "1"));
  row("-d -j 4", batch(false, "4"), batch(true, "4"));

  std::printf("\nstart-up: mean of %d runs (ms), shared objects initialised\n", runs);
  const std::vector<std::string> info = {picexe, "info", pictures[2].file.string()};
  const std::vector<std::string> bare = {BARE_PNG_PATH};
  const std::optional<double> info_ms = mean_ms(info, runs), bare_ms = mean_ms(bare, runs);
  std::printf("  %-36s %10s %6d\n", "picexe info FILE", figure(info_ms, "%.2f").c_str(),
              libraries_loaded(info, work));
  std::printf("  %-36s %10s %6d\n", "a program of the PNG library alone",
              figure(bare_ms, "%.2f").c_str(), libraries_loaded(bare, work));
  if (info_ms && bare_ms) std::printf("  ratio %.2f\n", *info_ms / *bare_ms);
  fs::remove_all(work);
  return 0;
}

// The command line of the benchmarks that take photos: [--work DIR] [NAME=]PHOTO...,
// a photo named by its file's stem unless NAME= is given.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

struct PhotoArgs {
  std::filesystem::path work;  // made when missing
  std::vector<std::pair<std::string, std::filesystem::path>> photos;
};

// None, with the usage said, when no photo is given.
inline std::optional<PhotoArgs> photo_args(int argc, char** argv, const std::string& program) {
  PhotoArgs a;
  a.work = std::filesystem::temp_directory_path() / program;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--work" && i + 1 < argc)
      a.work = argv[++i];
    else if (const size_t eq = arg.find('='); eq != std::string::npos)
      a.photos.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
    else
      a.photos.emplace_back(std::filesystem::path(arg).stem().string(), arg);
  }
  if (a.photos.empty()) {
    std::fprintf(stderr, "usage: %s [--work DIR] [NAME=]PHOTO...\n", program.c_str());
    return std::nullopt;
  }
  std::filesystem::create_directories(a.work);
  return a;
}

}  // namespace bench

// What the image benchmarks share: running the peers' command lines, and the photos and
// screens they are given, as PNG files (their command line: bench/photo_args.h).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "builder/image.h"
#include "testing/shell.h"

namespace bench {

// A path as one word for the shell.
inline std::string quoted(const std::filesystem::path& p) {
  return fixture::shell_quoted(p.string());
}

// Runs a shell command line, its output discarded; true when it succeeds.
inline bool run(const std::string& cmd) {
  return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

inline void save(const std::filesystem::path& p, const builder::RgbImage& img) {
  const auto png = builder::write_png(img);
  std::ofstream(p, std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

inline std::optional<builder::RgbImage> load(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  try {
    return builder::read_png(bytes);
  } catch (const builder::ImageError&) {
    return std::nullopt;
  }
}

// The photo as a PNG in `to`: copied, or converted by ImageMagick's `convert`.
inline std::optional<builder::RgbImage> photo_as_png(const std::filesystem::path& photo,
                                                     const std::filesystem::path& to,
                                                     const std::string& convert) {
  if (photo.extension() == ".png")
    std::filesystem::copy_file(photo, to, std::filesystem::copy_options::overwrite_existing);
  else if (convert.empty() || !run(convert + " " + quoted(photo) + " PNG24:" + quoted(to)))
    return std::nullopt;
  return load(to);
}

inline std::string find_tool(std::initializer_list<const char*> paths) {
  for (const char* p : paths)
    if (std::filesystem::exists(p)) return p;
  return "";
}

}  // namespace bench

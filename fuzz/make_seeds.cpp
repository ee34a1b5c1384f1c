// Writes the seed corpus of every fuzz target, made by the builder: small pictures of
// every planar mode, line-coded pictures cut after a few lines, command tails and keys,
// small PNG images. Small, so that the targets run fast; the fuzzer grows them.
//
//   make_seeds OUTDIR      writes OUTDIR/<target>/<seed>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/payload_format.h"
#include "builder/image.h"
#include "builder/line_coded.h"
#include "builder/mode_registers.h"
#include "builder/payload.h"
#include "builder/picture_file.h"
#include "builder/planar.h"
#include "fuzz/input.h"
#include "testing/fixtures.h"

namespace {

using fuzz::Bytes;
namespace fs = std::filesystem;

void write(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + (dir / name).string());
}

Bytes join(Bytes front, const Bytes& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

struct Seed {
  std::string name;
  Bytes payload;
};

// Planar pictures of every mode with a few bytes per plane: the viewer sets the mode and
// decodes 32 bytes a plane. With register setup 9 the viewer programs the block.
std::vector<Seed> planar_seeds() {
  std::vector<Seed> seeds;
  for (const uint8_t mode : {0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13}) {
    for (const bool extras : {false, true}) {
      builder::PayloadParts parts = fixture::planar_parts(mode, 32, extras);
      if (extras && mode == 0x13) parts.registers->memory_mode = 0x0E;  // chain 4
      if (extras && mode == 0x12) parts.header.register_setup = format::register_setup_program;
      char name[32];
      std::snprintf(name, sizeof name, "planar_%02X%s", mode, extras ? "_extras" : "");
      seeds.push_back({name, builder::assemble_payload(parts)});
    }
  }
  return seeds;
}

// A line-coded capture cut behind its first `lines` lines: the viewer sets the mode,
// draws those lines and stops where the streams end.
Seed line_seed(const builder::LineCodedMode& mode, std::string_view chipset_key, unsigned lines) {
  const uint8_t chipset = builder::find_chipset(chipset_key)->id;
  builder::PictureColours colours;
  colours.attribute_palette = builder::line_coded_attribute_palette(mode);
  colours.dac_table = builder::ega_colours_dac_table();
  colours.registers = builder::line_coded_registers(mode);
  const builder::IndexedImage pixels =
      fixture::pattern_pixels(mode.width, mode.height, mode.colours, chipset + 1u);
  builder::PayloadParts parts = builder::line_coded_payload(mode, chipset, pixels, colours);
  parts.streams.resize(lines);  // one stream a line
  return {"line_" + mode.text() + "_" + std::string(chipset_key), builder::assemble_payload(parts)};
}

std::vector<Seed> line_seeds() {
  return {line_seed({320, 200, 256}, "none", 3), line_seed({640, 480, 256}, "et4000", 3),
          line_seed({640, 480, 256}, "paradise", 2), line_seed({800, 600, 16}, "et4000", 3)};
}

void file_report_seeds(const fs::path& dir) {
  for (const Seed& s : planar_seeds()) write(dir, s.name, join({0}, s.payload));
  for (const Seed& s : line_seeds()) write(dir, s.name, join({0}, s.payload));
  const Bytes small = builder::assemble_payload(fixture::planar_parts(0x12, 32, true));
  write(dir, "reference_12", join({1}, small));
  const uint16_t pages = builder::page_count_for(builder::wrap_payload(small).size());
  // The page count one short, and the last 40 bytes cut off.
  write(dir, "damaged_12", join({2, uint8_t(pages - 1), uint8_t((pages - 1) >> 8), 40, 0}, small));
  write(dir, "file_12", join({3}, builder::wrap_payload(small)));
}

void decoder_seeds(const fs::path& planes, const fs::path& lines) {
  for (const Seed& s : planar_seeds()) write(planes, s.name, s.payload);
  for (const Seed& s : line_seeds()) write(lines, s.name, s.payload);
}

void command_tail_seeds(const fs::path& dir) {
  struct Tail {
    const char* name;
    uint8_t flags;
    std::string tail;
    Bytes keys;
  };
  const Tail tails[] = {
      {"empty", 0, "", {'x'}},
      {"time", 0, " /T5", {}},
      {"time_list", 0, " /t3,600 /KAB", {'b'}},
      {"keys", 0, " /KYN", {'q', 'n'}},
      {"function_key", 0, " /K\\1\\H,Y", {0, 0x3B, 'y'}},
      {"empty_list", 0, " /K;", {0x0D}},
      {"refused", 0, " X/FY", {}},
      {"no_return", 1, " /KAB", {'A'}},
  };
  for (const Tail& t : tails) {
    Bytes b = {t.flags, uint8_t(t.tail.size())};
    b.insert(b.end(), t.tail.begin(), t.tail.end());
    write(dir, t.name, join(b, t.keys));
  }
}

// A selector byte (the fit, the screen and the background), then an image file: one
// small photo-like image of each format, a transparent one, a turned JPEG, a CMYK JPEG
// with its profile and a 16-bit PNG.
void image_seeds(const fs::path& dir) {
  using Options = fixture::ImageFileOptions;
  const builder::RgbImage photo = fixture::photo_like_image(17, 5);
  std::vector<uint8_t> alpha(17 * 5);
  for (size_t i = 0; i < alpha.size(); ++i) alpha[i] = uint8_t(i * 15);
  struct ImageSeed {
    const char* name;
    const char* suffix;
    fixture::ImageFileOptions options;
  };
  const ImageSeed seeds[] = {
      {"jpeg", ".jpg", {}},
      {"png", ".png", {}},
      {"gif", ".gif", {}},
      {"bmp", ".bmp", {}},
      {"webp", ".webp", {}},
      {"tiff", ".tif", {}},
      {"png_alpha", ".png", Options::with_alpha(alpha)},
      {"jpeg_turned", ".jpg", Options::turned(6)},
      {"jpeg_cmyk", ".jpg", Options::in_cmyk()},
      {"png_16_bit", ".png", Options::of_16_bits()},
  };
  uint8_t selector = 0;
  for (const ImageSeed& s : seeds)
    write(dir, s.name,
          join({uint8_t(selector++ * 37)}, fixture::image_file(photo, s.suffix, s.options)));
  write(dir, "photo_1x1", join({0}, builder::write_png(fixture::photo_like_image(1, 1))));
}

// A selector byte (machine and tail), no damage, then the payload.
void viewer_run_seeds(const fs::path& dir) {
  uint8_t machine = 0;
  for (const Seed& s : planar_seeds()) {
    const uint8_t tail = uint8_t(machine % 4);
    write(dir, s.name, join({uint8_t(machine % 8 | tail << 3), 0}, s.payload));
    ++machine;
  }
  const std::vector<Seed> lines = line_seeds();
  const uint8_t line_machines[] = {0, 1, 2, 1};  // none, ET4000, Paradise, ET4000
  for (size_t i = 0; i < lines.size(); ++i)
    write(dir, lines[i].name, join({line_machines[i], 0}, lines[i].payload));
  // A resident program's buffers, and a picture whose page counts are one short.
  const Bytes small = builder::assemble_payload(fixture::planar_parts(0x12, 32, true));
  write(dir, "buffers_12", join({6, 0}, small));
  write(dir, "short_12", join({0, 0x81}, small));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds OUTDIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  try {
    fs::remove_all(out);
    file_report_seeds(out / "file_report");
    decoder_seeds(out / "plane_decoder", out / "line_decoder");
    command_tail_seeds(out / "command_tail");
    image_seeds(out / "image_reader");
    viewer_run_seeds(out / "viewer_run");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}

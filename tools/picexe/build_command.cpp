// picexe build IMAGE -o OUT.EXE --mode 12h: an ordinary image as a picture executable.
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "builder/file_report.h"
#include "builder/image.h"
#include "builder/picture_file.h"
#include "builder/planar.h"
#include "builder/quantise.h"
#include "commands.h"
#include "file_io.h"

namespace picexe {

std::optional<uint8_t> parse_mode_number(const std::string& text) {
  std::string digits = text;
  int base = 10;
  if (digits.size() > 1 && (digits.back() == 'h' || digits.back() == 'H')) {
    digits.pop_back();
    base = 16;
  } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits = digits.substr(2);
    base = 16;
  }
  if (digits.empty() || digits.size() > 3) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = unsigned(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = unsigned(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = unsigned(c - 'A' + 10);
    else
      return std::nullopt;
    value = value * unsigned(base) + d;
  }
  if (value > format::mode_number_bits) return std::nullopt;
  return uint8_t(value);
}

namespace {

struct BuildOptions {
  std::string image;
  std::string output;
  std::string mode = "12h";
  builder::Fit fit = builder::Fit::automatic;
  bool dither = false;
};

std::string mode_list() {
  std::string s;
  for (const auto& m : builder::planar_modes()) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02Xh", m.number);
    s += (s.empty() ? "" : ", ") + std::string(buf);
  }
  return s;
}

int run_build(const BuildOptions& o) {
  const auto number = parse_mode_number(o.mode);
  const builder::PlanarMode* mode = number ? builder::find_planar_mode(*number) : nullptr;
  if (!mode) {
    std::cerr << "picexe: --mode " << o.mode << " is not a mode build makes; give one of "
              << mode_list() << " (as 12h, 0x12 or 18)\n";
    return exit_usage;
  }
  const ReadResult in = read_file(o.image, 512u << 20);
  if (in.status == ReadResult::too_long) {
    std::cerr << "picexe: " << in.error << "\n";
    return exit_bad_file;
  }
  if (in.status != ReadResult::ok) {
    std::cerr << "picexe: " << in.error << "\n";
    return exit_usage;
  }
  builder::RgbImage image;
  try {
    image = builder::read_png(in.bytes);
  } catch (const builder::ImageError& e) {
    std::cerr << "picexe: " << o.image << ": " << e.what() << "\n";
    return exit_bad_file;
  }

  const builder::RgbImage screen = builder::fit_to_screen(image, mode->width, mode->height, o.fit);
  const builder::QuantisedPicture q = builder::quantise(*mode, screen, {o.dither});
  const builder::PayloadParts parts = builder::planar_payload(*mode, q.pixels, q.colours);
  const std::vector<uint8_t> file = builder::wrap_payload(builder::assemble_payload(parts));
  const builder::Report report = builder::inspect(file);
  if (!report.well_formed()) {
    std::cerr << "picexe: internal error: the picture executable made is not well formed:\n";
    for (const auto& c : report.conditions)
      if (c.verdict == builder::Verdict::fail) std::cerr << "  " << c.reason << "\n";
    return exit_internal;
  }
  std::string error;
  if (!write_file(o.output, file, error)) {
    std::cerr << "picexe: " << error << "\n";
    return exit_usage;
  }
  std::printf("wrote %s: %zu bytes, mode %02Xh %dx%d from %dx%d, %zu colours%s, streams",
              o.output.c_str(), file.size(), mode->number, mode->width, mode->height, image.width,
              image.height, q.palette.size(), o.dither ? " dithered" : "");
  for (size_t k = 0; k < parts.streams.size(); ++k) std::printf(" %zu", parts.streams[k].size());
  std::printf("\n");
  return exit_ok;
}

}  // namespace

Command add_build_command(CLI::App& parent) {
  auto o = std::make_shared<BuildOptions>();
  CLI::App* app = parent.add_subcommand(
      "build",
      "Make a picture executable from a PNG image: scaled to the mode's screen and "
      "reduced to the colours the mode can show");
  app->add_option("image", o->image, "the PNG image")->required();
  app->add_option("-o,--output", o->output, "the picture executable to write")->required();
  app->add_option("-m,--mode", o->mode,
                  "BIOS video mode: 0Dh, 0Eh, 0Fh, 10h, 11h, 12h or 13h, written as 12h, 0x12 "
                  "or 18 (default 12h)");
  const std::map<std::string, builder::Fit> fits = {{"auto", builder::Fit::automatic},
                                                    {"fit", builder::Fit::fit},
                                                    {"fill", builder::Fit::fill},
                                                    {"stretch", builder::Fit::stretch},
                                                    {"crop", builder::Fit::crop}};
  app->add_option("--fit", o->fit,
                  "how the image meets the 4:3 screen: auto (as it is when it has the "
                  "screen's size, else fit), fit (whole image, black borders), fill (covers "
                  "the screen, edges cut), stretch (to the screen, shape not kept), crop (not "
                  "scaled, the centre)")
      ->transform(CLI::CheckedTransformer(fits, CLI::ignore_case));
  app->add_flag("--dither", o->dither, "error diffusion dithering instead of the nearest colour");
  app->footer(
      "Examples:\n  picexe build photo.png -o PHOTO.EXE\n"
      "  picexe build photo.png -o PHOTO.EXE --mode 10h --dither --fit fill\n\n"
      "Exit codes: 0 written; 1 the image is not a PNG picexe reads; 2 usage or I/O error.");
  return {app, [o] { return run_build(*o); }};
}

}  // namespace picexe

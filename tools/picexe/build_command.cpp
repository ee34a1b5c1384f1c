// picexe build IMAGE -o OUT.EXE --mode 12h: an ordinary image as a picture executable;
// with --mode WxHxC --chipset NAME a line-coded picture as a capture on that chipset
// stores it.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <optional>

#include "builder/file_report.h"
#include "builder/image.h"
#include "builder/line_coded.h"
#include "builder/line_fit.h"
#include "builder/picture_file.h"
#include "builder/planar.h"
#include "builder/quantise.h"
#include "builder/viewing_model.h"
#include "commands.h"
#include "file_io.h"
#include "options.h"

namespace picexe {

// Reads a mode number in three spellings: 12h and 0x12 both give 1 * 16 + 2 = 18, the same as
// plain 18. Without a suffix or prefix the digits are decimal, so "12" is mode 0Ch. Anything else
// gives nullopt, which choose_target takes as a sign to try the text as WxHxC.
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
  // Three digits at most keep the value at 4095 or below, so the sum cannot overflow. This also
  // turns away a size such as 640x480x256 before its digits are looked at.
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

// The defaults here are what a run gets for each option left out, and the help texts in
// add_build_command repeat them in words: change both together.
struct BuildOptions {
  std::string image;
  std::string output;
  std::string mode = "12h";
  // Empty when the option was not given. choose_target then works with "none", but words its
  // message differently from the one for a chipset that was named.
  std::optional<std::string> chipset;
  builder::Fit fit = builder::Fit::automatic;
  std::string background = "black";
  builder::Dither dither = builder::Dither::viewing;
  bool force = false;
  // The limit constant is in bytes, while the option and its messages count in K; memory_fits and
  // fit_memory multiply by 1024 again.
  unsigned max_memory = builder::conventional_memory_limit / 1024;  // K
};

// What --mode and --chipset ask for: a planar mode, or a line-coded size on a chipset.
struct Target {
  // Tells the two kinds apart: when set, the target is a planar mode and the fields below keep
  // their defaults; when null, they describe a line-coded picture.
  const builder::PlanarMode* planar = nullptr;
  builder::LineCodedMode line_coded;
  uint8_t chipset_id = 0;
  uint8_t mode_number = 0;
};

std::string chipset_list() {
  std::string s;
  for (const auto& c : builder::chipset_names()) s += (s.empty() ? "" : ", ") + std::string(c.key);
  return s;
}

// The character goes to tolower as unsigned char because a negative value other than EOF is
// undefined there.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Image bytes read at most: images are compressed, and no sensible one is this long.
constexpr uint64_t longest_image = 512u << 20;

// The modes and sizes build makes, as --mode takes them, for the shell completion.
std::vector<std::string> mode_words() {
  std::vector<std::string> words;
  for (const auto& m : builder::planar_modes()) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02Xh", m.number);
    words.push_back(buf);
  }
  // Several chipsets can offer the same size, so the sizes are collected first and each is kept
  // once. Sizes that carry a refusal are left out.
  std::vector<std::string> sizes;
  for (const auto& c : builder::chipset_names())
    for (const auto& m : builder::chipset_mode_numbers(c.id))
      if (!m.refusal) sizes.push_back(m.mode.text());
  // unique removes only neighbours that are equal, hence the sort. It orders by text, which puts
  // 1024x768x256 before 320x200x256.
  std::sort(sizes.begin(), sizes.end());
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  words.insert(words.end(), sizes.begin(), sizes.end());
  return words;
}

std::string mode_list() {
  std::string s;
  for (const auto& m : builder::planar_modes()) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02Xh", m.number);
    s += (s.empty() ? "" : ", ") + std::string(buf);
  }
  return s;
}

// Works out the target from the options, or prints why not and gives the exit code.
std::optional<Target> choose_target(const BuildOptions& o, int& exit_code) {
  // Set ahead because each failure below is a usage error. It is set on success too, so the caller
  // may use it only when no target comes back.
  exit_code = exit_usage;
  Target t;
  // A number that is no planar mode is not refused here: it falls through to the size parser,
  // whose message then lists the modes that exist.
  if (const auto number = parse_mode_number(o.mode)) {
    t.planar = builder::find_planar_mode(*number);
    if (t.planar && o.chipset) {
      std::cerr << lead() << "--chipset goes with a line-coded --mode WxHxC, not with mode "
                << o.mode << "\n";
      return std::nullopt;
    }
  }
  if (t.planar) return t;
  const auto size = builder::parse_line_coded_mode(o.mode);
  if (!size) {
    std::cerr << lead() << "--mode " << o.mode << " is not a mode build makes; give one of "
              << mode_list() << " (as 12h, 0x12 or 18), or a line-coded WxHxC with C 16 or 256 "
              << "(as 640x480x256)\n";
    return std::nullopt;
  }
  t.line_coded = *size;
  // A missing --chipset is looked up as "none". The message below reads *o.chipset, so
  // find_chipset must go on knowing "none", or that read would be of an empty optional.
  const builder::ChipsetName* chipset = builder::find_chipset(lower(o.chipset.value_or("none")));
  if (!chipset) {
    std::cerr << lead() << "--chipset " << *o.chipset
              << " is not a chipset build knows; give one of " << chipset_list() << "\n";
    return std::nullopt;
  }
  std::string why;
  const auto number = builder::capture_mode_number(*size, chipset->id, why);
  // Without --chipset, a size that "none" cannot hold most likely means that the option was
  // forgotten, so the message asks for it instead of giving the reason in `why`.
  if (!o.chipset && !number) {
    std::cerr << lead() << "--mode " << o.mode << " needs --chipset NAME, the chipset the capture "
              << "was made on: one of " << chipset_list() << "\n";
    return std::nullopt;
  }
  // A capture that the viewer on its own chipset would refuse is not written either.
  const std::optional<std::string> refusal =
      number ? builder::own_chipset_refusal(*size, chipset->id, *number) : std::nullopt;
  // Two ways to fail share one message: no mode number for this size, explained by `why`, or a
  // number that the chipset's own viewer refuses, explained by `refusal`. The second is looked up
  // only when there is a number, so they never compete.
  if (!number || refusal) {
    std::string modes;
    for (const auto& m : builder::chipset_mode_numbers(chipset->id))
      if (!m.refusal) modes += (modes.empty() ? "" : ", ") + m.mode.text();
    std::cerr << lead() << "--chipset " << chipset->key << ": " << (refusal ? *refusal : why)
              << "; its modes: " << modes << " (picexe modes lists them)\n";
    return std::nullopt;
  }
  t.chipset_id = chipset->id;
  t.mode_number = *number;
  return t;
}

// The conventional memory a run takes, against the limit: true when it may be written.
bool memory_fits(const BuildOptions& o, const Target& t, uint64_t file_length) {
  const uint64_t limit = uint64_t(o.max_memory) * 1024;
  // Only a line-coded picture passes its width on to the memory estimate; a planar one passes
  // none.
  const std::optional<uint16_t> width =
      t.planar ? std::nullopt : std::optional<uint16_t>(uint16_t(t.line_coded.width));
  const std::optional<std::string> shortfall = builder::memory_shortfall(file_length, width, limit);
  if (!shortfall) return true;
  const std::string text =
      output_name(o.output) + " of " + std::to_string(file_length) + " bytes " + *shortfall;
  // With --force the same text becomes a warning and the file is still written; without it,
  // run_build stops before the output is opened.
  if (o.force) {
    warning(text);
    return true;
  }
  error(text);
  error("nothing written (--force writes it anyway)");
  return false;
}

// A 256-colour line-coded picture that needs more memory than the limit, recoded until
// it fits (unless --force asks for it as it is): says what was done. Parts and file are
// those of the picture to write; when it cannot be made to fit they stay as they were.
void fit_memory(const BuildOptions& o, const Target& t, const builder::RgbImage& screen,
                builder::QuantisedPicture& q, builder::PayloadParts& parts,
                std::vector<uint8_t>& file) {
  const uint64_t limit = uint64_t(o.max_memory) * 1024;
  // Planar and 16-colour pictures are never recoded; if they are too large, memory_fits decides
  // about them later. With --force the picture is kept as it is.
  if (t.planar || o.force || !t.line_coded.colours_256() ||
      builder::dos_memory_needed(file.size(), uint16_t(t.line_coded.width)) <= limit)
    return;
  // The fitting works on a copy, so that q is still the unbounded picture if it fails and can be
  // compared with the result if it succeeds.
  builder::QuantisedPicture fitted = q;
  auto f = builder::fit_line_coded_file(t.line_coded, t.chipset_id, screen, fitted, limit);
  // Nothing is thrown or returned: the file stays too large, and it is memory_fits, called later
  // by run_build, that refuses it.
  if (!f) {
    std::cerr << lead() << output_name(o.output) << " cannot be made to fit " << o.max_memory
              << "K, not even with one colour a line\n";
    return;
  }
  // Scores a picture by rendering it in its own colours and comparing it with the scaled image.
  // The loss reported is the difference of two scores: 38.0 dB for q and 35.5 dB for the fitted
  // one would read as 2.5 dB.
  const auto view = [&screen](const builder::QuantisedPicture& picture) {
    return builder::viewed_psnr(
        screen, builder::shown_image(picture.pixels, builder::line_coded_colours(picture)));
  };
  char said[160];
  std::snprintf(said, sizeof said,
                "fitted into %zu bytes: about %.1f dB below the unbounded picture of %zu bytes "
                "(--force writes that one)",
                f->file.size(), view(q) - view(fitted), file.size());
  status(said);
  // These come after the message, which still needs the old q and the old file size. All three are
  // replaced together because run_build takes the colour count from q, the description from parts
  // and the bytes from file, and they must belong to the same picture.
  q = std::move(fitted);
  parts = std::move(f->parts);
  file = std::move(f->file);
}

// Goes from options to file in order of cost: target, output name and background are settled
// before the image is read, and the output is written only after the finished file has passed its
// checks. Each failure prints its reason and returns its own exit code, so nothing is written on
// those paths.
int run_build(const BuildOptions& o) {
  int refused = exit_usage;
  const std::optional<Target> target = choose_target(o, refused);
  if (!target) return refused;
  if (const auto refusal = clobber_refusal(o.output)) {
    error(*refusal);
    return exit_usage;
  }
  const std::optional<builder::Rgb8> background = builder::parse_colour(o.background);
  if (!background) {
    std::cerr << lead() << "--background " << o.background << " is not a colour; give #rrggbb or "
              << "rrggbb in hexadecimal (as #808080), #rgb, or black, white, grey, red, green, "
              << "blue, yellow, cyan or magenta\n";
    return exit_usage;
  }
  const ReadResult in = read_file(o.image, longest_image);
  // An image over the length limit counts as a bad file, while one that cannot be read is an I/O
  // error, which shares its exit code with wrong usage.
  if (in.status == ReadResult::too_long) {
    std::cerr << lead() << in.error << "\n";
    return exit_bad_file;
  }
  if (in.status != ReadResult::ok) {
    std::cerr << lead() << in.error << "\n";
    return exit_usage;
  }
  const builder::PlanarMode* mode = target->planar;
  const builder::LineCodedMode& size = target->line_coded;
  // The image is scaled straight to the size of the target screen, so the quantiser and the
  // payload functions work on the final pixel grid.
  const int width = mode ? mode->width : size.width, height = mode ? mode->height : size.height;
  builder::ScreenImage image;
  try {
    image = builder::read_image_to_screen(in.bytes, width, height, o.fit, *background);
  } catch (const builder::ImageError& e) {
    std::cerr << lead() << input_name(o.image) << ": " << e.what() << "\n";
    return exit_bad_file;
  }
  detail(input_name(o.image) + ": " + std::to_string(image.image_width) + "x" +
         std::to_string(image.image_height));
  const builder::RgbImage& screen = image.screen;
  // A steady clock, so that setting the system time during the run cannot distort the duration.
  const auto start = std::chrono::steady_clock::now();
  builder::QuantisedPicture q = mode ? builder::quantise(*mode, screen, {o.dither})
                                     : builder::quantise_line_coded(size, screen, {o.dither});
  char took[96];
  std::snprintf(took, sizeof took, "%dx%d reduced to %zu colours in %.3f s", width, height,
                q.palette.size(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  detail(took);
  // Kept beside the assembled file because the closing message reads the header and the stream
  // sizes from it.
  builder::PayloadParts parts =
      mode ? builder::planar_payload(*mode, q.pixels, q.colours)
           : builder::line_coded_payload(size, target->chipset_id, q.pixels, q.colours);
  std::vector<uint8_t> file = builder::wrap_payload(builder::assemble_payload(parts));
  // Has to come before the inspection and the memory check, since it may replace the file that
  // they are to judge.
  fit_memory(o, *target, screen, q, parts, file);
  // Reads the new file back with the same inspection that is used on existing ones. A failed
  // condition here points to a fault in the builder, not in the user's image, hence the internal
  // exit code.
  const builder::Report report = builder::inspect(file);
  if (!report.well_formed()) {
    std::cerr << lead() << "internal error: the picture executable made is not well formed:\n";
    for (const auto& c : report.conditions)
      if (c.verdict == builder::Verdict::fail) std::cerr << "  " << c.reason << "\n";
    return exit_internal;
  }
  // Catches what fit_memory left too large: planar and 16-colour pictures, and 256-colour ones
  // that could not be fitted.
  if (!memory_fits(o, *target, file.size())) return exit_bad_file;
  // From here on this string hides the function error(), which is why the failure below goes to
  // std::cerr directly.
  std::string error;
  if (!write_file(o.output, file, error, o.image)) {
    std::cerr << lead() << error << "\n";
    return exit_usage;
  }
  // Begins with a blank so that it can follow either form of the message. The colour count is that
  // of the picture written, after any fitting.
  const std::string from = " from " + std::to_string(image.image_width) + "x" +
                           std::to_string(image.image_height) + ", " +
                           std::to_string(q.palette.size()) + " colours" +
                           (o.dither == builder::Dither::none ? "" : " dithered");
  std::string line =
      "wrote " + output_name(o.output) + ": " + std::to_string(file.size()) + " bytes, ";
  // Line-coded pictures finish here, so the code below may use *mode without a test.
  if (!mode) {
    status(line + "line-coded " + size.text() + ", " +
           builder::capture_description(parts.header, size.colours_256()) + "," + from);
    return exit_ok;
  }
  char number[8];
  std::snprintf(number, sizeof number, "%02Xh", mode->number);
  // The message grows to something like "wrote PHOTO.EXE: 90000 bytes, mode 12h 640x480 from
  // 1600x1200, 16 colours dithered, streams" followed by the length of each stream.
  line += std::string("mode ") + number + " " + std::to_string(mode->width) + "x" +
          std::to_string(mode->height) + from + ", streams";
  for (const auto& stream : parts.streams) line += " " + std::to_string(stream.size());
  status(line);
  return exit_ok;
}

}  // namespace

// Registers the subcommand and returns it with the function that runs it. The options are bound by
// reference and filled in when the command line is parsed, after this function has returned, so
// they live on the heap; the returned lambda holds the pointer that keeps them alive.
Command add_build_command(CLI::App& parent) {
  auto o = std::make_shared<BuildOptions>();
  CLI::App* app = parent.add_subcommand(
      "build",
      "Make a picture executable from an image (JPEG, PNG, GIF, BMP, WebP or TIFF): scaled "
      "to the mode's screen and reduced to the colours the mode can show");
  app->add_option("IMAGE", o->image,
                  "the image: JPEG, PNG, GIF (its first frame), BMP, WebP or "
                  "TIFF; - for standard input")
      ->required();
  app->add_option("-o,--output", o->output,
                  "the picture executable to write, - for standard output")
      ->required()
      ->type_name("OUT.EXE");
  // Taken as free text with no check attached, because it can be a number or a size; choose_target
  // judges it once --chipset is known too.
  CLI::Option* mode =
      app->add_option("-m,--mode", o->mode,
                      "BIOS video mode of a planar picture: 0Dh, 0Eh, 0Fh, 10h, 11h, 12h or 13h, "
                      "written as 12h, 0x12 or 18 (default 12h); or WxHxC for a line-coded picture "
                      "of that size in C = 16 or 256 colours, as a capture on --chipset stores it");
  mode->type_name("MODE");
  set_completion_words(mode, mode_words());
  CLI::Option* chipset = app->add_option(
      "--chipset", o->chipset,
      "the super-VGA chipset a line-coded picture was captured on: " + chipset_list() +
          " (none, the default, only for 320x200x256)");
  chipset->type_name("NAME");
  std::vector<std::string> chipsets;
  for (const auto& c : builder::chipset_names()) chipsets.emplace_back(c.key);
  set_completion_words(chipset, chipsets);
  app->add_flag("--force", o->force,
                "write a picture that needs more conventional memory than DOS leaves free "
                "(with a warning), a 256-colour line-coded one as it is instead of fitted");
  // The range keeps the limit between 1K and 640K, so it is never zero. The 600 in the text is
  // written out by hand, while the default itself is computed from
  // builder::conventional_memory_limit.
  app->add_option("--max-memory", o->max_memory,
                  "K of conventional memory the picture may need to run (default 600): a "
                  "256-colour line-coded picture that needs more is recoded to fit, with "
                  "runs where they are seen least")
      ->check(CLI::Range(1u, 640u));
  add_choice_option<builder::Fit>(
      *app, "--fit", o->fit,
      {{"auto", builder::Fit::automatic},
       {"fit", builder::Fit::fit},
       {"fill", builder::Fit::fill},
       {"stretch", builder::Fit::stretch},
       {"crop", builder::Fit::crop}},
      "how the image meets the 4:3 screen: auto (the default: as it is when it has the "
      "screen's size, else fit), fit (whole image, borders in the background colour), fill "
      "(covers the screen, edges cut), stretch (to the screen, shape not kept), crop (not "
      "scaled, the centre)");
  app->add_option("--background", o->background,
                  "the colour that transparent parts of the image lie over, and of the borders "
                  "that fit and crop leave: #rrggbb, rrggbb, #rgb, or black (the default), white, "
                  "grey, red, green, blue, yellow, cyan, magenta");
  // The words users type differ from the enumerator names: "best" is viewing and "fs" is
  // diffusion. run_build leaves "dithered" out of its message only for "none".
  add_choice_option<builder::Dither>(
      *app, "--dither", o->dither,
      {{"best", builder::Dither::viewing},
       {"fs", builder::Dither::diffusion},
       {"none", builder::Dither::none}},
      "best (the default, for photos): error diffusion refined to look closest to the image "
      "seen from a little way off, with colours chosen for it; fs: Floyd-Steinberg error "
      "diffusion alone; none: the nearest colour, for drawn pictures");
  add_common_options(*app, true);
  app->footer(
      "Examples:\n  picexe build photo.png -o PHOTO.EXE\n"
      "  picexe build photo.png -o PHOTO.EXE --mode 10h --dither fs --fit fill\n"
      "  picexe build logo.gif -o LOGO.EXE --mode 13h --dither none --background white\n"
      "  picexe build - -o PHOTO.EXE < photo.jpg\n\n"
      "Exit codes: 0 written; 1 the image is of no format picexe reads or is damaged, or the "
      "picture needs more conventional memory than --max-memory and cannot be made to fit "
      "(nothing written without --force); 2 usage or I/O error, also a --mode that the viewer "
      "on --chipset refuses (picexe modes lists the sizes).");
  // Nothing is built at this point: run_build sees the options as they stand when the lambda is
  // called, which has to be after parsing.
  return {app, [o] { return run_build(*o); }};
}

}  // namespace picexe

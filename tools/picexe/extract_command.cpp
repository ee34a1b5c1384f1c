// picexe extract FILE.EXE -o OUT.PNG, or FILE... -d OUTDIR: the picture as the adapter
// shows it, decoded on the host.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

#include "builder/extract.h"
#include "builder/file_report.h"
#include "builder/image.h"
#include "builder/picture_png.h"
#include "commands.h"
#include "file_io.h"
#include "in_order.h"
#include "options.h"
#include "picture_input.h"

namespace picexe {

namespace {

namespace fs = std::filesystem;

// The shape the picture is written in.
struct Shape {
  bool aspect = false;  // as the monitor shows it, 4:3
  int long_side = 0;    // when not 0: in that shape, this many pixels wide (a thumbnail)
};

struct ExtractOptions {
  std::vector<std::string> files;
  std::string output;
  std::string directory;
  Shape shape;
  bool rgb = false;
  unsigned jobs = 0;  // pictures written at once with -d; none given: the processors'
};

struct Outcome {
  int exit_code = exit_ok;
  std::string message;                // the error, or the "wrote" line
  std::vector<std::string> warnings;  // conditions that failed but let it be extracted
  // The picture was written: a file cut short gives what decodes with exit_bad_file.
  bool written = false;
};

// The picture in the shape the monitor shows it: every mode fills the 4:3 screen, so a
// picture whose pixels are not square (320x200, 640x350) is resampled to its width by
// three quarters of it (320x240, 640x480); one of square pixels stays as it is.
// A thumbnail is that shape at the size asked for: `long_side` wide, as 4:3 is wider than
// high.
builder::RgbImage shaped(const builder::RgbImage& shown, const Shape& shape) {
  if (!shape.aspect && !shape.long_side) return shown;
  const int width = shape.long_side ? shape.long_side : shown.width;
  const int height = std::max(1, width * 3 / 4);
  if (width == shown.width && height == shown.height) return shown;
  return builder::resample(shown, width, height);
}

// `inputs`: every file the command reads, none of which is written over.
Outcome extract_one(const std::string& file, const std::string& output,
                    std::span<const std::string> inputs, const Shape& shape,
                    builder::PngColours colours) {
  Outcome o;
  const PictureInput in = read_picture_file(file);
  if (in.exit_code != exit_ok) return {in.exit_code, in.error, {}};
  const builder::Report report = builder::inspect(in.bytes);
  if (const auto why = not_a_picture(report))
    return {exit_bad_file,
            "cannot extract " + quoted_name(file) + ": not a picture executable: " + *why,
            {}};
  builder::ExtractedPicture picture;
  try {
    picture = builder::extract_picture(in.bytes, report);
  } catch (const builder::ExtractError& e) {
    return {exit_bad_file, "cannot extract " + quoted_name(file) + ": " + e.what(), {}};
  }
  // Those before the DAC table and register block may fail and the picture still be
  // extracted: each that did is a warning.
  for (size_t i = 0; i < size_t(builder::Condition::extras); ++i)
    if (report.conditions[i].verdict == builder::Verdict::fail)
      o.warnings.push_back(quoted_name(file) + ": condition " + std::to_string(i + 1) +
                           " failed: " + report.conditions[i].reason);
  if (picture.incomplete) {
    o.warnings.push_back(file + ": incomplete picture: " + *picture.incomplete);
    o.exit_code = exit_bad_file;
  }
  const builder::RgbImage image = shaped(picture.shown, shape);
  std::string error;
  if (!write_file(output, builder::write_picture_png(image, colours), error, inputs))
    return {exit_usage, error, o.warnings};
  o.written = true;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%02Xh", picture.mode_number);
  o.message = "wrote " + output_name(output) + ": " + std::to_string(image.width) + "x" +
              std::to_string(image.height) +
              (image.width != picture.shown.width || image.height != picture.shown.height
                   ? " (" + std::to_string(picture.shown.width) + "x" +
                         std::to_string(picture.shown.height) + " in its displayed shape)"
                   : std::string()) +
              (picture.capture.empty() ? std::string(", mode ") + mode
                                       : ", line-coded, " + picture.capture);
  return o;
}

int run_single(const std::string& file, const std::string& output, const Shape& shape,
               builder::PngColours colours) {
  const Outcome o = extract_one(file, output, std::span(&file, 1), shape, colours);
  for (const auto& w : o.warnings) warning(w);
  if (!o.written) {
    error(o.message);
    return o.exit_code;
  }
  status(o.message);
  return o.exit_code;
}

// The picture's name in the output directory: the file's base name less ".EXE" (in any
// case), with ".png".
std::string png_name(const std::string& file) {
  std::string s = fs::path(file).filename().string();
  // A path that ends in a slash has an empty filename, so the name is taken from the part before
  // it: pics/A.EXE/ gives A.png.
  if (s.empty()) s = fs::path(file).parent_path().filename().string();
  // Longer than four characters, so that a file called just .EXE keeps its name and becomes
  // .EXE.png, not a bare .png.
  if (s.size() > 4) {
    std::string ext = s.substr(s.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".exe") s.resize(s.size() - 4);
  }
  return s + ".png";
}

// A one-line bar on standard error, drawn again for each file; only on a terminal.
class ProgressBar {
 public:
  explicit ProgressBar(size_t total) : total_(total), on_(::isatty(STDERR_FILENO) == 1) {}
  ~ProgressBar() { clear(); }
  // Before file `done` + 1 of the total: the bar shows the files done, the count the
  // file at work.
  void show(size_t done, const std::string& name) {
    if (!on_) return;
    constexpr size_t width = 24;
    const size_t filled = total_ ? done * width / total_ : width;
    std::string line = "\r[" + std::string(filled, '#') + std::string(width - filled, '.') + "] " +
                       std::to_string(done + 1) + "/" + std::to_string(total_) + " ";
    const std::string shown = quoted_name(name);
    line += shown.size() > 40 ? "..." + shown.substr(shown.size() - 37) : shown;
    std::cerr << line << "\x1b[K" << std::flush;
    shown_ = true;
  }
  // Takes the bar off the line, so that other output can be written there.
  void clear() {
    if (!shown_) return;
    std::cerr << "\r\x1b[K" << std::flush;
    shown_ = false;
  }

 private:
  size_t total_;
  bool on_;
  bool shown_ = false;
};

// The files are extracted on several threads at once, and reported one by one in the
// order given, each as soon as it and those before it are done: the lines and their
// order are those of a run that takes one file after the other.
int run_batch(const std::vector<std::string>& files, const std::string& directory,
              const Shape& shape, builder::PngColours colours, unsigned jobs) {
  // The levels of the directory that are made here, deepest first: taken away again
  // when no picture is written into them.
  std::vector<fs::path> made;
  for (fs::path p = fs::path(directory); !p.empty() && !fs::exists(p); p = p.parent_path()) {
    made.push_back(p);
    if (p == p.parent_path()) break;
  }
  std::error_code ec;
  fs::create_directories(directory, ec);
  if (!fs::is_directory(directory)) {
    std::cerr << lead() << "cannot write into " << quoted_name(directory) << ": "
              << (fs::exists(directory) ? std::string("it is not a directory") : ec.message())
              << "\n";
    return exit_usage;
  }
  // Each output name goes to the first file that gives it; the later ones are refused.
  std::map<std::string, std::string> claimed;  // output name -> the file that takes it
  std::vector<Outcome> outcomes(files.size());
  std::vector<std::string> outputs(files.size());  // empty: refused
  for (size_t k = 0; k < files.size(); ++k) {
    const std::string name = png_name(files[k]);
    if (const auto it = claimed.find(name); it != claimed.end())
      outcomes[k] = {exit_usage,
                     quoted_name(files[k]) + ": not extracted: its name " + quoted_name(name) +
                         " is taken by " + quoted_name(it->second),
                     {}};
    else
      outputs[k] = (fs::path(directory) / claimed.emplace(name, files[k]).first->first).string();
  }
  std::vector<Outcome> failed;
  std::vector<std::string> warnings;
  int worst = exit_ok;
  ProgressBar bar(files.size());
  if (!files.empty()) bar.show(0, files[0]);
  run_in_order(
      files.size(), jobs ? jobs : usable_processors(),
      [&](size_t k) {
        if (!outputs[k].empty())
          outcomes[k] = extract_one(files[k], outputs[k], files, shape, colours);
      },
      [&](size_t k) {
        const Outcome& o = outcomes[k];
        warnings.insert(warnings.end(), o.warnings.begin(), o.warnings.end());
        worst = std::max(worst, o.exit_code);
        if (!o.written) {
          failed.push_back(o);
        } else {
          bar.clear();
          status(o.message);
        }
        if (k + 1 < files.size()) bar.show(k + 1, files[k + 1]);
      });
  bar.clear();
  if (failed.size() == files.size())
    for (const fs::path& p : made) fs::remove(p, ec);  // only while empty
  for (const auto& w : warnings) warning(w);
  for (const auto& f : failed) std::cerr << lead() << f.message << "\n";
  if (!failed.empty() && files.size() > 1)
    std::cerr << lead() << failed.size() << " of " << files.size() << " pictures not extracted\n";
  return worst;
}

// extract writes PNG images only: a name with another extension would hold a PNG under a
// name that says otherwise. A name without one is taken as it is. `option`: how the
// output was given ("-o ", or "" for an argument).
std::optional<std::string> unwritable_extension(const std::string& output,
                                                const std::string& option) {
  if (output == standard_stream) return std::nullopt;
  const std::string ext = fs::path(output).extension().string();
  if (ext.empty() || CLI::detail::to_lower(ext) == ".png") return std::nullopt;
  return option + quoted_name(output) + ": " + settings().command + " writes PNG images, not " +
         quoted_name(ext) + "; give a name ending in .png (or - for standard output)";
}

int run_extract(const ExtractOptions& o) {
  const builder::PngColours colours =
      o.rgb ? builder::PngColours::rgb : builder::PngColours::fewest;
  if (o.output.empty() == o.directory.empty()) {
    error("-o/--output OUT.PNG (for one file) or -d/--directory OUTDIR is required");
    return exit_usage;
  }
  if (!o.output.empty()) {
    if (o.files.size() != 1) {
      std::cerr << lead() << "-o takes one file, not " << o.files.size()
                << "; -d OUTDIR takes several\n";
      return exit_usage;
    }
    if (const auto why = unwritable_extension(o.output, "-o ")) {
      error(*why);
      return exit_usage;
    }
    if (const auto refusal = clobber_refusal(o.output)) {
      error(*refusal);
      return exit_usage;
    }
    return run_single(o.files[0], o.output, o.shape, colours);
  }
  return run_batch(o.files, o.directory, o.shape, colours, o.jobs);
}

}  // namespace

Command add_extract_command(CLI::App& parent) {
  auto o = std::make_shared<ExtractOptions>();
  CLI::App* app = parent.add_subcommand(
      "extract",
      "Write the picture of a picture executable as a PNG image, in the colours the "
      "adapter shows (a line-coded picture as on the chipset that captured it); or the "
      "pictures of several into a directory, as NAME.png");
  app->add_option("FILE", o->files, "the picture executables, - for standard input")->required();
  app->add_option("-o,--output", o->output,
                  "the PNG image to write, for one file (a name ending in .png, or - for "
                  "standard output)")
      ->type_name("OUT.PNG");
  app->add_option("-d,--directory", o->directory,
                  "the directory to write NAME.png into for each FILE (NAME: its base name "
                  "less .EXE); made when missing")
      ->type_name("OUTDIR");
  app->add_flag("--aspect", o->shape.aspect,
                "write the picture in the 4:3 shape the monitor shows: its width kept, its "
                "height resampled to three quarters of it (320x200 as 320x240, 640x350 as "
                "640x480); square-pixel sizes as they are");
  app->add_flag("--rgb", o->rgb,
                "write 24-bit RGB; without it a picture of at most 256 colours (every EGA "
                "and VGA screen) is written as a palette image of exactly its colours");
  app->add_option("-j,--jobs", o->jobs,
                  "with -d, how many pictures are extracted at once (default: one for each "
                  "processor); the messages come in the order of the files all the same")
      ->check(CLI::Range(1u, 1024u));
  add_common_options(*app, true);
  app->footer(
      "Examples:\n  picexe extract SAMPLE.EXE -o SAMPLE.PNG\n"
      "  picexe extract *.EXE -d pictures\n"
      "  picexe extract SAMPLE.EXE -o - --aspect > SHOWN.PNG\n\n"
      "With -d, files that cannot be extracted are passed over and listed at the end; a "
      "progress bar shows on a terminal.\n"
      "A file cut short is written as far as its picture decodes, the rest black, with a "
      "warning that says where decoding stopped, and exit code 1.\n"
      "Exit codes: 0 every picture written; 1 a file damaged, cut short or not a picture "
      "executable; 2 usage or I/O error.");
  return {app, [o] { return run_extract(*o); }};
}

Command add_thumbnail_command(CLI::App& parent) {
  struct ThumbnailOptions {
    std::string file, output;
    Shape shape{true, 256};
  };
  auto o = std::make_shared<ThumbnailOptions>();
  CLI::App* app = parent.add_subcommand(
      "thumbnail",
      "Write a small PNG image of the picture of a picture executable, in the 4:3 shape the "
      "monitor shows it (for file managers)");
  app->add_option("FILE", o->file, "the picture executable, - for standard input")->required();
  app->add_option("OUT", o->output, "the PNG image to write, - for standard output")
      ->required()
      ->type_name("OUT.PNG");
  app->add_option("-s,--size", o->shape.long_side,
                  "its width, the long side, in pixels (default 256)")
      ->check(CLI::Range(8, 4096))
      ->type_name("N");
  add_common_options(*app, true);
  app->footer(
      "Example:\n  picexe thumbnail SAMPLE.EXE sample.png --size 128\n\n"
      "Exit codes: 0 written; 1 a file damaged, cut short (written as far as it decodes) or "
      "not a picture executable; 2 usage or I/O error.");
  return {app, [o] {
            if (const auto why = unwritable_extension(o->output, "")) {
              error(*why);
              return exit_usage;
            }
            if (const auto refusal = clobber_refusal(o->output)) {
              error(*refusal);
              return exit_usage;
            }
            return run_single(o->file, o->output, o->shape, builder::PngColours::fewest);
          }};
}

}  // namespace picexe

// picexe extract FILE.EXE -o OUT.PNG: the picture as the adapter shows it, decoded on
// the host.
#include <iostream>
#include <memory>

#include "builder/extract.h"
#include "builder/file_report.h"
#include "builder/image.h"
#include "builder/picture_file.h"
#include "commands.h"
#include "file_io.h"

namespace picexe {

namespace {

struct ExtractOptions {
  std::string file;
  std::string output;
};

int run_extract(const ExtractOptions& o) {
  const ReadResult in = read_file(o.file, builder::max_file_length);
  if (in.status == ReadResult::too_long) {
    std::cerr << "picexe: " << o.file << " is not a picture executable: it is longer than "
              << builder::max_file_length << " bytes\n";
    return exit_bad_file;
  }
  if (in.status != ReadResult::ok) {
    std::cerr << "picexe: " << in.error << "\n";
    return exit_usage;
  }
  const builder::Report report = builder::inspect(in.bytes);
  builder::ExtractedPicture picture;
  try {
    picture = builder::extract_picture(in.bytes, report);
  } catch (const builder::ExtractError& e) {
    std::cerr << "picexe: cannot extract " << o.file << ": " << e.what() << "\n";
    return exit_bad_file;
  }
  for (size_t i = 0; i < 3; ++i)
    if (report.conditions[i].verdict == builder::Verdict::fail)
      std::cerr << "picexe: warning: " << o.file << ": condition " << i + 1
                << " failed: " << report.conditions[i].reason << "\n";

  std::string error;
  if (!write_file(o.output, builder::write_png(picture.shown), error)) {
    std::cerr << "picexe: " << error << "\n";
    return exit_usage;
  }
  if (picture.capture.empty())
    std::printf("wrote %s: %dx%d, mode %02Xh\n", o.output.c_str(), picture.shown.width,
                picture.shown.height, picture.mode_number);
  else
    std::printf("wrote %s: %dx%d, line-coded, %s\n", o.output.c_str(), picture.shown.width,
                picture.shown.height, picture.capture.c_str());
  return exit_ok;
}

}  // namespace

Command add_extract_command(CLI::App& parent) {
  auto o = std::make_shared<ExtractOptions>();
  CLI::App* app = parent.add_subcommand(
      "extract",
      "Write the picture of a picture executable as a PNG image, in the colours the "
      "adapter shows (a line-coded picture as on the chipset that captured it)");
  app->add_option("file", o->file, "the picture executable")->required();
  app->add_option("-o,--output", o->output, "the PNG image to write")->required();
  return {app, [o] { return run_extract(*o); }};
}

}  // namespace picexe

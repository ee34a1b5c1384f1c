// picexe wrap PAYLOAD -o OUT: the viewer stub with a raw payload behind it.
#include <iostream>
#include <memory>
#include <stdexcept>

#include "builder/file_report.h"
#include "builder/picture_file.h"
#include "commands.h"
#include "file_io.h"

namespace picexe {

namespace {

struct WrapOptions {
  std::string payload;
  std::string output;
  bool force = false;
};

int run_wrap(const WrapOptions& o) {
  const uint64_t longest = builder::max_file_length - layout::payload_file_offset;
  const ReadResult in = read_file(o.payload, longest);
  if (in.status == ReadResult::too_long) {
    std::cerr << "picexe: " << quoted_name(o.payload)
              << " is too long to wrap: a payload of more than " << longest
              << " bytes makes a file whose page count does not fit 16 bits\n";
    return exit_bad_file;
  }
  if (in.status != ReadResult::ok) {
    std::cerr << "picexe: " << in.error << "\n";
    return exit_usage;
  }

  const std::vector<uint8_t> file = builder::wrap_payload(in.bytes);
  const builder::Report report = builder::inspect(file);
  if (!report.well_formed()) {
    std::cerr << "picexe: " << quoted_name(o.payload)
              << " does not make a well-formed picture executable; "
              << (o.force ? "written anyway (--force)"
                          : "nothing written (--force writes it anyway)")
              << ":\n";
    for (size_t i = 0; i < report.conditions.size(); ++i)
      if (report.conditions[i].verdict != builder::Verdict::pass)
        std::cerr << "  condition " << i + 1 << ": " << report.conditions[i].reason << "\n";
    if (!o.force) return exit_bad_file;
  }
  if (!report.fits_dos_memory()) {
    std::cerr << "picexe: " << (o.force ? "warning: " : "") << quoted_name(o.output) << " of "
              << file.size() << " bytes: " << report.memory.reason
              << (o.force ? "; written anyway (--force)"
                          : "; nothing written (--force writes it anyway)")
              << "\n";
    if (!o.force) return exit_bad_file;
  }

  std::string error;
  if (!write_file(o.output, file, error, o.payload)) {
    std::cerr << "picexe: " << error << "\n";
    return exit_usage;
  }
  std::cout << "wrote " << quoted_name(o.output) << ": " << file.size() << " bytes, page count "
            << *report.expected_page_count << ", payload of " << in.bytes.size()
            << " bytes at file offset " << layout::payload_file_offset << "\n";
  return exit_ok;
}

}  // namespace

Command add_wrap_command(CLI::App& parent) {
  auto options = std::make_shared<WrapOptions>();
  CLI::App* app = parent.add_subcommand(
      "wrap",
      "Wrap a raw payload (picture header, optional DAC table and register block, "
      "streams) into a picture executable");
  app->add_option("payload", options->payload, "the raw payload file")->required();
  app->add_option("-o,--output", options->output, "the picture executable to write")->required();
  app->add_flag("--force", options->force,
                "write the file even when the payload does not make it well formed, or makes "
                "it too large for the memory DOS leaves free");
  app->footer(
      "Example:\n  picexe wrap PICTURE.BIN -o PICTURE.EXE\n\n"
      "Exit codes: 0 written; 1 the payload does not make a well-formed file, or one too "
      "large for the memory DOS leaves free (nothing written without --force); 2 usage or "
      "I/O error.");
  return {app, [options] { return run_wrap(*options); }};
}

}  // namespace picexe

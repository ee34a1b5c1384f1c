// picexe wrap PAYLOAD -o OUT: the viewer stub with a raw payload behind it.
#include <iostream>
#include <memory>
#include <stdexcept>

#include "builder/file_report.h"
#include "builder/picture_file.h"
#include "commands.h"
#include "file_io.h"
#include "options.h"

namespace picexe {

namespace {

struct WrapOptions {
  std::string payload;
  std::string output;
  bool force = false;
};

// Wraps first and judges afterwards: the payload is not parsed on its own, but the finished file
// is inspected as a whole, in memory, before anything is written.
int run_wrap(const WrapOptions& o) {
  // The longest payload that keeps stub and payload together within max_file_length. The length is
  // settled while reading, whereas restub learns of it from the std::length_error of wrap_payload.
  const uint64_t longest = builder::max_file_length - layout::payload_file_offset;
  if (const auto refusal = clobber_refusal(o.output)) {
    error(*refusal);
    return exit_usage;
  }
  const ReadResult in = read_file(o.payload, longest);
  // Tested ahead of the general failure because the exit code differs: an overlong payload is a
  // bad file, while a failed read is an I/O error and shares the usage code.
  if (in.status == ReadResult::too_long) {
    std::cerr << lead() << quoted_name(o.payload) << " is too long to wrap: a payload of more than "
              << longest << " bytes makes a file whose page count does not fit 16 bits\n";
    return exit_bad_file;
  }
  if (in.status != ReadResult::ok) {
    std::cerr << lead() << in.error << "\n";
    return exit_usage;
  }

  const std::vector<uint8_t> file = builder::wrap_payload(in.bytes);
  const builder::Report report = builder::inspect(file);
  // A payload that breaks the format still yields a file to inspect, which is why --force has
  // something to write.
  if (!report.well_formed()) {
    std::cerr << lead() << quoted_name(o.payload)
              << " does not make a well-formed picture executable; "
              << (o.force ? "written anyway (--force)"
                          : "nothing written (--force writes it anyway)")
              << ":\n";
    // Lists every condition that did not pass, not just the first. The numbers start at 1, as the
    // "number" values in the JSON report do: index 0 prints as condition 1.
    for (size_t i = 0; i < report.conditions.size(); ++i)
      if (report.conditions[i].verdict != builder::Verdict::pass)
        std::cerr << "  condition " << i + 1 << ": " << report.conditions[i].reason << "\n";
    if (!o.force) return exit_bad_file;
  }
  // Independent of the check above: a well-formed file can still be too large for DOS, and a
  // forced damaged one is tested here too.
  if (!report.fits_dos_memory()) {
    std::cerr << lead() << (o.force ? "warning: " : "") << output_name(o.output) << " of "
              << file.size() << " bytes: " << report.memory.reason
              << (o.force ? "; written anyway (--force)"
                          : "; nothing written (--force writes it anyway)")
              << "\n";
    if (!o.force) return exit_bad_file;
  }

  // Hides the error() function called at the top, so the message below goes through lead().
  std::string error;
  if (!write_file(o.output, file, error, o.payload)) {
    std::cerr << lead() << error << "\n";
    return exit_usage;
  }
  // Reached only after the write succeeded, so a forced file gets this line as well, after its
  // complaints.
  status("wrote " + output_name(o.output) + ": " + std::to_string(file.size()) +
         " bytes, page count " + std::to_string(*report.expected_page_count) + ", payload of " +
         std::to_string(in.bytes.size()) + " bytes at file offset " +
         std::to_string(layout::payload_file_offset));
  return exit_ok;
}

}  // namespace

Command add_wrap_command(CLI::App& parent) {
  // The callback's copy of this pointer keeps the options alive after the function returns, when
  // the parser fills them and the command runs.
  auto options = std::make_shared<WrapOptions>();
  CLI::App* app = parent.add_subcommand(
      "wrap",
      "Wrap a raw payload (picture header, optional DAC table and register block, "
      "streams) into a picture executable");
  app->add_option("PAYLOAD", options->payload, "the raw payload file, - for standard input")
      ->required();
  app->add_option("-o,--output", options->output,
                  "the picture executable to write, - for standard output")
      ->required()
      ->type_name("OUT.EXE");
  app->add_flag("--force", options->force,
                "write the file even when the payload does not make it well formed, or makes "
                "it too large for the memory DOS leaves free");
  app->footer(
      "Example:\n  picexe wrap PICTURE.BIN -o PICTURE.EXE\n\n"
      "Exit codes: 0 written; 1 the payload does not make a well-formed file, or one too "
      "large for the memory DOS leaves free (nothing written without --force); 2 usage or "
      "I/O error.");
  add_common_options(*app, true);
  return {app, [options] { return run_wrap(*options); }};
}

}  // namespace picexe

// picexe restub OLD.EXE -o NEW.EXE: the payload of a picture executable, of this stub or
// of the reference layout, behind this viewer stub with the page counts of the new file.
#include <iostream>
#include <memory>
#include <stdexcept>

#include "builder/file_report.h"
#include "builder/picture_file.h"
#include "commands.h"
#include "file_io.h"
#include "options.h"
#include "picture_input.h"

namespace picexe {

namespace {

// The command-line parser fills these fields through references, so the object has to outlive
// add_restub_command.
struct RestubOptions {
  std::string file;
  std::string output;
  bool force = false;
};

// Inspects twice: the old file to find where its payload starts, then the newly wrapped file to
// judge that payload. Every check comes before write_file, so a refused run leaves the output
// unwritten.
int run_restub(const RestubOptions& o) {
  if (const auto refusal = clobber_refusal(o.output)) {
    error(*refusal);
    return exit_usage;
  }
  const PictureInput in = read_picture_file(o.file);
  if (in.exit_code != exit_ok) {
    std::cerr << lead() << in.error << "\n";
    return in.exit_code;
  }
  const builder::Report old = builder::inspect(in.bytes);
  if (const auto why = not_a_picture(old)) {
    std::cerr << lead() << quoted_name(o.file) << " is not a picture executable: " << *why << "\n";
    return exit_bad_file;
  }
  // A view into in.bytes, not a copy, so that vector must stay unchanged while the payload is in
  // use. The dereference counts on not_a_picture having turned away a report without an offset.
  const std::span<const uint8_t> payload = std::span(in.bytes).subspan(size_t(*old.payload_offset));
  std::vector<uint8_t> file;
  try {
    // A payload too long for the wrapper is reported as a bad file, and --force does not override
    // it, since there is no file to write.
    file = builder::wrap_payload(payload);
  } catch (const std::length_error& e) {
    std::cerr << lead() << quoted_name(o.file) << ": " << e.what() << "\n";
    return exit_bad_file;
  }
  // The stub and page counts are new; what can still be wrong is the payload itself.
  const builder::Report made = builder::inspect(file);
  // With --force this is only a message and the run goes on to the memory check, so one run can
  // print both complaints.
  if (!made.well_formed()) {
    std::cerr << lead() << "the payload of " << quoted_name(o.file)
              << " is damaged: " << damage(made)
              << (o.force ? "; written anyway (--force)" : "; nothing written (--force writes it)")
              << "\n";
    if (!o.force) return exit_bad_file;
  }
  if (!made.fits_dos_memory()) {
    std::cerr << lead() << (o.force ? "warning: " : "") << output_name(o.output) << " of "
              << file.size() << " bytes: " << made.memory.reason
              << (o.force ? "; written anyway (--force)" : "; nothing written (--force writes it)")
              << "\n";
    if (!o.force) return exit_bad_file;
  }

  // This string hides the error() function used above for the rest of the body, so the failure is
  // printed through lead(). The input and the new file are both in memory by now, so writing over
  // FILE does not disturb the data being written.
  std::string error;
  if (!write_file(o.output, file, error)) {
    std::cerr << lead() << error << "\n";
    return exit_usage;
  }
  std::string line = "wrote " + output_name(o.output) + ": " + std::to_string(file.size()) +
                     " bytes, page count " + std::to_string(*made.expected_page_count) +
                     "; the payload of " + std::to_string(payload.size()) +
                     " bytes from file offset " + std::to_string(*old.payload_offset) + " of " +
                     input_name(o.file) + " (" + builder::layout_name(old.layout);
  // The old counts are mentioned only where they differ from the new one: with 90 in the old
  // header and 95 now, the line adds 90. The header's count and image_pages are compared
  // separately, as either may be off alone.
  if (old.exe_header && old.exe_header->page_count != *made.expected_page_count)
    line += ", whose header's page count was " + std::to_string(old.exe_header->page_count);
  if (old.image_pages && *old.image_pages != *made.expected_page_count)
    line += ", whose image_pages was " + std::to_string(*old.image_pages);
  status(line + ")");
  return exit_ok;
}

}  // namespace

Command add_restub_command(CLI::App& parent) {
  // Parsing happens after this function returns, so the options live on the heap and the returned
  // callback holds a share of them; a local struct would leave the parser with dangling
  // references.
  auto o = std::make_shared<RestubOptions>();
  CLI::App* app = parent.add_subcommand(
      "restub",
      "Put the payload of a picture executable, made with this viewer stub or another one "
      "of the reference layout (payload at file offset 4605), behind this viewer stub, with "
      "the page counts of the new file");
  app->add_option("FILE", o->file,
                  "the picture executable to take the payload from, - for standard input")
      ->required();
  app->add_option("-o,--output", o->output,
                  "the picture executable to write (may be FILE), - for standard output")
      ->required()
      ->type_name("OUT.EXE");
  app->add_flag("--force", o->force,
                "write the file even when the payload is damaged or the file too large for DOS");
  app->footer(
      "Example:\n  picexe restub OLDPIC.EXE -o NEWPIC.EXE\n\n"
      "Exit codes: 0 written; 1 not a picture executable, its payload damaged, or the new "
      "file too large for the memory DOS leaves free (nothing written); 2 usage or I/O "
      "error.");
  add_common_options(*app, true);
  return {app, [o] { return run_restub(*o); }};
}

}  // namespace picexe

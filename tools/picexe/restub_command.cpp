// picexe restub OLD.EXE -o NEW.EXE: the payload of a picture executable, of this stub or
// of the reference layout, behind this viewer stub with the page counts of the new file.
#include <iostream>
#include <memory>
#include <stdexcept>

#include "builder/file_report.h"
#include "builder/picture_file.h"
#include "commands.h"
#include "file_io.h"
#include "picture_input.h"

namespace picexe {

namespace {

struct RestubOptions {
  std::string file;
  std::string output;
  bool force = false;
};

int run_restub(const RestubOptions& o) {
  const PictureInput in = read_picture_file(o.file);
  if (in.exit_code != exit_ok) {
    std::cerr << "picexe: " << in.error << "\n";
    return in.exit_code;
  }
  const builder::Report old = builder::inspect(in.bytes);
  if (const auto why = not_a_picture(old)) {
    std::cerr << "picexe: " << quoted_name(o.file) << " is not a picture executable: " << *why
              << "\n";
    return exit_bad_file;
  }
  const std::span<const uint8_t> payload = std::span(in.bytes).subspan(size_t(*old.payload_offset));
  std::vector<uint8_t> file;
  try {
    file = builder::wrap_payload(payload);
  } catch (const std::length_error& e) {
    std::cerr << "picexe: " << quoted_name(o.file) << ": " << e.what() << "\n";
    return exit_bad_file;
  }
  // The stub and page counts are new; what can still be wrong is the payload itself.
  const builder::Report made = builder::inspect(file);
  if (!made.well_formed()) {
    std::cerr << "picexe: the payload of " << quoted_name(o.file) << " is damaged: " << damage(made)
              << (o.force ? "; written anyway (--force)" : "; nothing written (--force writes it)")
              << "\n";
    if (!o.force) return exit_bad_file;
  }
  if (!made.fits_dos_memory()) {
    std::cerr << "picexe: " << (o.force ? "warning: " : "") << quoted_name(o.output) << " of "
              << file.size() << " bytes: " << made.memory.reason
              << (o.force ? "; written anyway (--force)" : "; nothing written (--force writes it)")
              << "\n";
    if (!o.force) return exit_bad_file;
  }

  std::string error;
  if (!write_file(o.output, file, error)) {
    std::cerr << "picexe: " << error << "\n";
    return exit_usage;
  }
  std::cout << "wrote " << quoted_name(o.output) << ": " << file.size() << " bytes, page count "
            << *made.expected_page_count << "; the payload of " << payload.size()
            << " bytes from file offset " << *old.payload_offset << " of " << quoted_name(o.file)
            << " (" << builder::layout_name(old.layout);
  if (old.exe_header && old.exe_header->page_count != *made.expected_page_count)
    std::cout << ", whose header's page count was " << old.exe_header->page_count;
  if (old.image_pages && *old.image_pages != *made.expected_page_count)
    std::cout << ", whose image_pages was " << *old.image_pages;
  std::cout << ")\n";
  return exit_ok;
}

}  // namespace

Command add_restub_command(CLI::App& parent) {
  auto o = std::make_shared<RestubOptions>();
  CLI::App* app = parent.add_subcommand(
      "restub",
      "Put the payload of a picture executable, made with this viewer stub or another one "
      "of the reference layout (payload at file offset 4605), behind this viewer stub, with "
      "the page counts of the new file");
  app->add_option("file", o->file, "the picture executable to take the payload from")->required();
  app->add_option("-o,--output", o->output, "the picture executable to write (may be FILE)")
      ->required();
  app->add_flag("--force", o->force,
                "write the file even when the payload is damaged or the file too large for DOS");
  app->footer(
      "Example:\n  picexe restub OLDPIC.EXE -o NEWPIC.EXE\n\n"
      "Exit codes: 0 written; 1 not a picture executable, its payload damaged, or the new "
      "file too large for the memory DOS leaves free (nothing written); 2 usage or I/O "
      "error.");
  return {app, [o] { return run_restub(*o); }};
}

}  // namespace picexe

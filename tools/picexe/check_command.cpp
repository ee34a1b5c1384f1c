// picexe check FILE...: one line per file, whether it is a well-formed picture
// executable and, when not, what is wrong and where decoding stops.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include "builder/file_report.h"
#include "commands.h"
#include "file_io.h"
#include "picture_input.h"

namespace picexe {

namespace {

struct Verdict {
  int exit_code;
  std::string text;
};

// A well-formed file that DOS cannot run: exit code 1 like a damaged one, counted apart.
constexpr int exit_too_large = -1;

std::string picture_kind(const builder::PictureInfo& p) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%02Xh", p.header.mode());
  std::string s = std::string("mode ") + mode;
  if (p.header.line_coded() && p.registers)
    return "line-coded, " + builder::capture_description(p.header, p.registers->colours_256());
  if (p.header.line_coded())
    return s + ", line-coded " + std::to_string(p.header.width()) + "x" +
           std::to_string(p.header.height());
  return s + ", planar, " + std::to_string(p.streams.size()) +
         (p.streams.size() == 1 ? " stream" : " streams");
}

Verdict check_one(const std::string& path) {
  const PictureInput in = read_picture_file(path);
  if (in.exit_code == exit_usage) return {exit_usage, "cannot be read: " + in.reason};
  if (in.exit_code != exit_ok) return {in.exit_code, "not a picture executable: " + in.reason};
  const builder::Report r = builder::inspect(in.bytes);
  if (const auto why = not_a_picture(r))
    return {exit_bad_file, "not a picture executable: " + *why};
  if (!r.well_formed()) return {exit_bad_file, "damaged: " + damage(r)};
  std::string text = r.layout == builder::Layout::reference
                         ? "well formed as far as can be checked (reference layout, its stub "
                           "not compared), "
                         : "well formed, ";
  text += picture_kind(*r.picture);
  if (r.conditions[4].verdict == builder::Verdict::not_checked)
    text += "; condition 5 not checked: " + r.conditions[4].reason;
  if (!r.fits_dos_memory())
    return {exit_too_large, text + "; too large to run: " + r.memory.reason};
  return {exit_ok, text};
}

int run_check(const std::vector<std::string>& files) {
  int worst = exit_ok;
  size_t bad = 0, unreadable = 0, too_large = 0;
  for (const std::string& f : files) {
    const Verdict v = check_one(f);
    std::cout << quoted_name(f) << ": " << v.text << "\n";
    flush_standard_output();
    worst = std::max(worst, v.exit_code == exit_too_large ? exit_bad_file : v.exit_code);
    if (v.exit_code == exit_usage)
      ++unreadable;
    else if (v.exit_code == exit_too_large)
      ++too_large;
    else if (v.exit_code != exit_ok)
      ++bad;
  }
  if (worst == exit_ok) return exit_ok;
  const auto of_files = [&](size_t n) {
    return std::to_string(n) + " of " + std::to_string(files.size()) +
           (files.size() == 1 ? " file is" : " files are");
  };
  if (bad + unreadable) {
    std::cerr << "picexe: " << of_files(bad + unreadable) << " not well formed";
    if (unreadable) std::cerr << " (" << unreadable << " could not be read)";
    std::cerr << "\n";
  }
  if (too_large)
    std::cerr << "picexe: " << of_files(too_large)
              << " too large for the conventional memory DOS leaves free\n";
  return worst;
}

}  // namespace

Command add_check_command(CLI::App& parent) {
  auto files = std::make_shared<std::vector<std::string>>();
  CLI::App* app = parent.add_subcommand(
      "check",
      "Check picture executables: one line per file, well formed or what is wrong and where "
      "decoding stops (info gives the long form)");
  app->add_option("files", *files, "the picture executables")->required();
  app->footer(
      "Example:\n  picexe check *.EXE\n\n"
      "Exit codes: 0 every file well formed; 1 a file damaged, not a picture executable, or "
      "too large for the memory DOS leaves free; 2 usage error, or a file that cannot be "
      "read.");
  return {app, [files] { return run_check(*files); }};
}

}  // namespace picexe

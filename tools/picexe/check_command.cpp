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
#include "options.h"
#include "picture_input.h"
#include "report_json.h"

namespace picexe {

namespace {

// Reads and inspects the files named, prints a text line or a JSON object for them, and folds the
// results into one exit code. run_check takes the files in the order given and gets a Verdict for
// each from check_one, which does no printing itself. The loop prints the Verdict and counts the
// failures by kind; the totals go to standard error at the end. The exit code in a Verdict may be
// the internal exit_too_large, which run_check turns into exit_bad_file before it leaves the
// program.
struct Verdict {
  int exit_code;
  // For JSON: well formed, too large to run, damaged, not a picture executable, unreadable.
  const char* verdict;
  std::string text;
  std::optional<builder::Report> report;  // when the file was read
};

// A well-formed file that DOS cannot run: exit code 1 like a damaged one, counted apart.
constexpr int exit_too_large = -1;

std::string picture_kind(const builder::PictureInfo& p) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%02Xh", p.header.mode());
  std::string s = std::string("mode ") + mode;
  // The capture description depends on the colour count held in the registers, so without them a
  // line-coded picture is described by its mode and header size instead.
  if (p.header.line_coded() && p.registers)
    return "line-coded, " + builder::capture_description(p.header, p.registers->colours_256());
  if (p.header.line_coded())
    return s + ", line-coded " + std::to_string(p.header.width()) + "x" +
           std::to_string(p.header.height());
  return s + ", planar, " + std::to_string(p.streams.size()) +
         (p.streams.size() == 1 ? " stream" : " streams");
}

// The tests run from the most basic failure to the least, and the first that applies decides the
// verdict. The picture is described only after well_formed() has passed.
Verdict check_one(const std::string& path) {
  const PictureInput in = read_picture_file(path);
  if (in.exit_code == exit_usage)
    return {exit_usage, "unreadable", "cannot be read: " + in.reason, std::nullopt};
  if (in.exit_code != exit_ok)
    return {in.exit_code, "not a picture executable", "not a picture executable: " + in.reason,
            std::nullopt};
  builder::Report r = builder::inspect(in.bytes);
  if (const auto why = not_a_picture(r))
    return {exit_bad_file, "not a picture executable", "not a picture executable: " + *why, r};
  if (!r.well_formed()) return {exit_bad_file, "damaged", "damaged: " + damage(r), r};
  std::string text = r.layout == builder::Layout::reference
                         ? "well formed as far as can be checked (reference layout, its stub "
                           "not compared), "
                         : "well formed, ";
  text += picture_kind(*r.picture);
  const builder::Check& streams = r.condition(builder::Condition::streams);
  // A condition that could not be checked does not make the file damaged: it is only noted in the
  // text, and the verdict stays well formed.
  if (streams.verdict == builder::Verdict::not_checked)
    text += "; condition 5 not checked: " + streams.reason;
  // Braced initialisers are evaluated left to right, so the text takes r.memory.reason before r is
  // moved from; keep that order.
  if (!r.fits_dos_memory())
    return {exit_too_large, "too large to run", text + "; too large to run: " + r.memory.reason,
            std::move(r)};
  return {exit_ok, "well formed", text, std::move(r)};
}

int run_check(const std::vector<std::string>& files, bool json) {
  int worst = exit_ok;
  size_t bad = 0, unreadable = 0, too_large = 0;
  for (const std::string& f : files) {
    const Verdict v = check_one(f);
    if (json) {
      // Too large to run still counts as well formed here; fits_dos_memory is what tells the two
      // apart, and it is false for damaged files too.
      const bool well_formed = v.exit_code == exit_ok || v.exit_code == exit_too_large;
      nlohmann::json j = {
          {"file", f},
          {"verdict", v.verdict},
          {"well_formed", well_formed},
          {"fits_dos_memory", well_formed && v.exit_code == exit_ok},
          {"text", v.text},
          {"exit_code", v.exit_code == exit_too_large ? exit_bad_file : v.exit_code}};
      // Null only when the file never got as far as inspection; a damaged file still lists its
      // conditions.
      j["conditions"] = v.report ? conditions_json(*v.report) : nlohmann::json(nullptr);
      // A file name may hold bytes that are not UTF-8, on which dump would throw by default; they
      // are replaced instead. The indent of -1 keeps the object on one line.
      std::cout << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else if (!settings().quiet || v.exit_code != exit_ok) {
      std::cout << input_name(f) << ": " << v.text << "\n";
    }
    flush_standard_output();
    // Mapped before the comparison, because -1 would lose to exit_ok: a run with one oversized
    // file and no other failure must give 1, not 0.
    worst = std::max(worst, v.exit_code == exit_too_large ? exit_bad_file : v.exit_code);
    if (v.exit_code == exit_usage)
      ++unreadable;
    else if (v.exit_code == exit_too_large)
      ++too_large;
    else if (v.exit_code != exit_ok)
      ++bad;
  }
  if (worst == exit_ok) return exit_ok;
  // The verb follows the number of files given, not n: "1 of 3 files are", but "1 of 1 file is".
  const auto of_files = [&](size_t n) {
    return std::to_string(n) + " of " + std::to_string(files.size()) +
           (files.size() == 1 ? " file is" : " files are");
  };
  if (bad + unreadable) {
    std::cerr << lead() << of_files(bad + unreadable) << " not well formed";
    if (unreadable) std::cerr << " (" << unreadable << " could not be read)";
    std::cerr << "\n";
  }
  if (too_large)
    std::cerr << lead() << of_files(too_large)
              << " too large for the conventional memory DOS leaves free\n";
  return worst;
}

}  // namespace

Command add_check_command(CLI::App& parent) {
  // Parsing fills these after this function has returned, so they are shared: the copies in the
  // returned function keep them alive until it runs.
  auto files = std::make_shared<std::vector<std::string>>();
  auto json = std::make_shared<bool>(false);
  CLI::App* app = parent.add_subcommand(
      "check",
      "Check picture executables: one line per file, well formed or what is wrong and where "
      "decoding stops (info gives the long form)");
  app->add_option("FILE", *files, "the picture executables, - for standard input")->required();
  app->add_flag("--json", *json,
                "one JSON object a line for each file: verdict (well formed, damaged, not a "
                "picture executable, unreadable), well_formed, text (the line check prints), "
                "exit_code and the conditions by name");
  add_common_options(*app, false);
  app->footer(
      "Examples:\n  picexe check *.EXE\n  picexe check --json *.EXE\n\n"
      "With -q only the files that are not well formed or too large are listed.\n"
      "Exit codes: 0 every file well formed; 1 a file damaged, not a picture executable, or "
      "too large for the memory DOS leaves free; 2 usage error, or a file that cannot be "
      "read.");
  return {app, [files, json] { return run_check(*files, *json); }};
}

}  // namespace picexe

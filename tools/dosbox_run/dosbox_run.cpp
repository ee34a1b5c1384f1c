// dosbox_run MACHINE FILE.EXE [TAIL...]: runs a picture executable with the real viewer
// stub under DOSBox, headless, as an operator would at the DOS prompt, and ends with the
// program's own exit code.
//
// Exit codes. The program's own is passed on: 0, 255, or 1 to n for the n-th key of a
// "/K" list. A DOS command tail holds at most 125 characters, so a key list has at most
// 123 entries and the codes 124 to 254 never come from the program; the runner's own
// outcomes use some of them, the same numbers as picexe play's.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "builder/image.h"
#include "builder/picture_file.h"
#include "emupc/keyboard.h"
#include "tools/dosbox_run/dosbox_session.h"
#include "tools/dosbox_run/operator_run.h"
#include "tools/dosbox_run/picture_run.h"
#include "tools/dosbox_run/screenshot.h"
#include "tools/player/key_names.h"

namespace {

namespace fs = std::filesystem;

constexpr int run_usage = 250;       // a bad command line
constexpr int run_unreadable = 251;  // the file cannot be read
constexpr int run_screenshot = 252;  // the screenshot cannot be made or written
// Also the answer for helper programs that cannot be read and for exceptions that reach main, so
// it does not always mean that DOSBox was started.
constexpr int run_not_ended = 253;   // DOSBox could not run the program to its end

// DOS's command line: 127 bytes after the PSP's length byte, the 0Dh and the blank in
// front of the arguments included.
constexpr size_t max_arguments = 125;

// Filled in by describe's option bindings. The three dump and run helpers default to paths fixed
// at build time; the one in the session, dosrun_com, is set by main.
struct Options {
  dosbox::Session session;
  std::string file;
  std::vector<std::string> tail;
  std::string keys;
  std::string screenshot;
  std::string oprun = OPRUN_COM_PATH;
  std::string vgadump = VGADUMP_COM_PATH;
  std::string svgadump = SVGADUMP_COM_PATH;
  bool verbose = false;
};

std::string machine_list() {
  std::string text;
  for (const char* m : dosbox::machine_types()) text += (text.empty() ? "" : ", ") + std::string(m);
  return text;
}

// CLI11 keeps references to the fields of `o` and writes to them during parse, so `o` must stay in
// place until parsing is over.
void describe(CLI::App& app, Options& o) {
  std::vector<std::string> machines(dosbox::machine_types().begin(), dosbox::machine_types().end());
  app.add_option("machine", o.session.machine, "the DOSBox machine type: " + machine_list())
      ->required()
      ->check(CLI::IsMember(machines));
  app.add_option("file", o.file, "the picture executable")->required();
  app.add_option("tail", o.tail, "its DOS command tail (/T5, /KYN), after the file or after --");
  app.add_option("--keys", o.keys,
                 "keys typed once the picture is complete, one every other timer tick, "
                 "separated by blanks: a character or one of " +
                     player::named_key_list() + ". Without --keys, a run without /T gets Esc");
  app.add_option("--screenshot", o.screenshot,
                 "write the screen as it shows the completed picture, as a PNG image in the "
                 "colours picexe extract writes");
  app.add_option("--limit", o.session.time_limit_seconds,
                 "seconds before DOSBox is stopped (default 60)")
      ->check(CLI::PositiveNumber);
  app.add_option("--dosbox", o.session.dosbox, "the DOSBox program (default dosbox)");
  // An empty group name keeps an option out of the help text while it still parses.
  app.add_option("--dosrun", o.session.dosrun_com, "DOSRUN.COM")->group("");
  app.add_option("--oprun", o.oprun, "OPRUN.COM")->group("");
  app.add_option("--vgadump", o.vgadump, "VGADUMP.COM")->group("");
  app.add_option("--svgadump", o.svgadump, "SVGADUMP.COM")->group("");
  app.add_flag("-v,--verbose", o.verbose, "say how long DOSBox ran and how the program ended");
  app.footer(
      "Examples:\n  dosbox_run vgaonly SAMPLE.EXE /T5\n"
      "  dosbox_run svga_et4000 SAMPLE.EXE --keys N --screenshot shown.png -- /KYN\n\n"
      "Exit codes: the program's own (0; 1 to n for the n-th key of a /K list; 255 for a "
      "refusal, Ctrl-C or Ctrl-Break), or the runner's, which the program cannot give: 250 a "
      "bad command line, 251 a file that cannot be read, 252 a screenshot that cannot be made "
      "or written, 253 DOSBox could not run the program to its end. The program's handle 2 "
      "goes to standard error. Nothing is left in the temporary directory.");
}

// `error` is written only on failure, so callers pass it in empty and test it afterwards. The
// returned size says nothing: an empty file gives no bytes and no error.
std::vector<uint8_t> read_bytes(const std::string& path, size_t limit, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in || fs::is_directory(path)) {
    error = "cannot read " + path;
    return {};
  }
  std::vector<uint8_t> bytes;
  char chunk[65536];
  // A short last read fails the stream but still delivers bytes, and gcount keeps them. A file of
  // 70000 bytes gives 65536, then 4464, then 0, which ends the loop.
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    // Tested after each chunk, so a huge file is given up at most one chunk past the limit; a file
    // of exactly `limit` bytes passes.
    if (bytes.size() > limit) {
      error = path + " is longer than " + std::to_string(limit) +
              " bytes, more than a DOS executable's header can declare";
      return {};
    }
  }
  // Reaching the end sets only the eof and fail bits; bad means a read error. The bytes read so
  // far are returned all the same, so the caller has to go by `error`.
  if (in.bad()) error = "cannot read " + path;
  return bytes;
}

// Whether the viewer sees a time limit: its parser looks for "/T" anywhere in the
// upper-cased tail.
bool has_time_limit(const std::string& tail) {
  std::string upper = tail;
  // toupper is undefined for negative values other than EOF, which a plain char above 7Fh can be;
  // hence the cast.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  return upper.find("/T") != std::string::npos;
}

// Used only to choose the hint printed when a run gave no exit code; it does not change the run.
bool has_key_list(const std::string& tail) {
  std::string upper = tail;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  return upper.find("/K") != std::string::npos;
}

// Whether a file can be made at `path`, checked before the run is made for it.
bool output_path_usable(const std::string& path, std::string& why) {
  // With an error code, is_directory answers false instead of throwing on a path it cannot
  // examine.
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    why = path + " is a directory";
    return false;
  }
  fs::path dir = fs::path(path).parent_path();
  // A bare name such as shown.png has no parent path; its directory is the current one.
  if (dir.empty()) dir = ".";
  if (!fs::is_directory(dir, ec) || ::access(dir.c_str(), W_OK) != 0) {
    why = "no writable directory " + dir.string();
    return false;
  }
  return true;
}

// The last lines of DOSBox's log, for a run that DOSBox ended with an error.
std::string log_tail(const dosbox::BatchResult& batch) {
  const auto log = dosbox::read_result_file(batch, "dosbox.log");
  if (!log) return "";
  std::vector<std::string> lines;
  std::istringstream in(std::string(log->begin(), log->end()));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::string text;
  for (size_t i = lines.size() > 8 ? lines.size() - 8 : 0; i < lines.size(); ++i)
    text += "  " + lines[i] + "\n";
  return text;
}

// Checks the arguments and reads the input files before DOSBox starts, so those mistakes cost no
// run. The same request then serves twice: to plan the batch and to interpret what it left behind.
int run(Options& o) {
  const player::KeyList keys = player::parse_key_list(o.keys);
  if (!keys.error.empty()) {
    std::cerr << "dosbox_run: --keys: \"" << keys.error
              << "\" names no key: give a character or one of " << player::named_key_list() << "\n";
    return run_usage;
  }
  if (keys.keys.size() > dosbox::max_operator_keys) {
    std::cerr << "dosbox_run: --keys: at most " << dosbox::max_operator_keys << " keys\n";
    return run_usage;
  }
  dosbox::PictureRunRequest request;
  // Words are joined by one blank each, and the blanks count towards the limit: /T5 and /KYN
  // become 8 characters.
  for (const std::string& w : o.tail) request.tail += (request.tail.empty() ? "" : " ") + w;
  if (request.tail.size() > max_arguments) {
    std::cerr << "dosbox_run: the DOS command tail is " << request.tail.size()
              << " characters long; DOS passes at most " << max_arguments << "\n";
    return run_usage;
  }
  std::string why;
  if (!o.screenshot.empty() && !output_path_usable(o.screenshot, why)) {
    std::cerr << "dosbox_run: cannot write screenshot " << o.screenshot << ": " << why << "\n";
    return run_screenshot;
  }
  // `why` is still empty here, since output_path_usable sets it only when it returns false, and
  // that case has returned.
  request.file = read_bytes(o.file, builder::max_file_length, why);
  if (!why.empty()) {
    std::cerr << "dosbox_run: " << why << "\n";
    return run_unreadable;
  }
  for (const emupc::Keystroke& k : keys.keys) request.keys.push_back(k.word);
  // With neither a time limit nor keys, nothing would end the viewer's wait. The flag is kept
  // because two messages below explain the added key.
  const bool typed_escape = o.keys.empty() && !has_time_limit(request.tail);
  if (typed_escape) request.keys.push_back(emupc::keys::escape.word);
  request.screen = !o.screenshot.empty();
  if (request.screen)
    request.screen_reading = dosbox::screen_reading(request.file, o.session.machine);

  dosbox::PictureRunTools tools;
  // 10000h bytes is one 64 KB segment, the most a .COM program can fill. Each later read is
  // skipped once `why` is set, so the first failure is the one reported.
  tools.oprun = read_bytes(o.oprun, 0x10000, why);
  if (why.empty()) tools.vgadump = read_bytes(o.vgadump, 0x10000, why);
  if (why.empty()) tools.svgadump = read_bytes(o.svgadump, 0x10000, why);
  if (!why.empty()) {
    std::cerr << "dosbox_run: " << why << "\n";
    return run_not_ended;
  }
  const dosbox::PlannedBatch plan = dosbox::plan_picture_run(request, tools);

  dosbox::stop_runs_on_signals();
  const dosbox::BatchResult batch = dosbox::run_batch(o.session, plan.programs, plan.files);
  const dosbox::PictureRunResult result = dosbox::read_picture_run(request, batch);
  // The log and the result are read from the batch's directory, so both must come before
  // remove_dir.
  const std::string dosbox_log = batch.error.empty() ? "" : log_tail(batch);
  dosbox::remove_dir(batch);
  // Comes after remove_dir so that a run stopped by a signal is cleaned up before the process
  // ends.
  dosbox::end_by_caught_signal();

  std::cerr << result.handle2 << std::flush;
  if (o.verbose) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", batch.seconds);
    std::cerr << "dosbox_run: DOSBox, machine " << o.session.machine << ", ran " << seconds
              << " s\n";
    if (typed_escape)
      std::cerr << "dosbox_run: no /T and no --keys: Esc is typed once the picture is complete\n";
  }
  // Tests whether there is a code, not its value: 0 is a normal end.
  if (!result.exit_code) {
    std::cerr << "dosbox_run: " << o.file << ": "
              << (batch.error.empty() ? result.problem : batch.error);
    if (typed_escape && has_key_list(request.tail))
      std::cerr << " (a /K list ends the wait only with one of its keys: type it with --keys)";
    std::cerr << "\n" << dosbox_log;
    return run_not_ended;
  }
  if (o.verbose) std::cerr << "dosbox_run: exit code " << *result.exit_code << "\n";

  if (request.screen) {
    if (!result.screen && !result.svga_screen) {
      std::cerr << "dosbox_run: no screenshot: " << result.screen_problem << "\n";
      // A nonzero code from the program outranks the missing screenshot: a refusal stays 255, and
      // only 0 becomes 252. A failure to render or write, below, gives 252 whatever the program
      // returned.
      return *result.exit_code == 0 ? run_screenshot : *result.exit_code;
    }
    try {
      const builder::RgbImage image =
          result.screen ? dosbox::render_screen_dump(*result.screen, request.file)
                        : dosbox::render_svga_dump(*result.svga_screen, request.file);
      const std::vector<uint8_t> png = builder::write_png(image);
      std::ofstream out(o.screenshot, std::ios::binary);
      out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
      // A failed open or write leaves the stream in error, so this one test after the flush covers
      // all three steps.
      if (!out.flush()) throw std::runtime_error("cannot write " + o.screenshot);
    } catch (const std::exception& e) {
      std::cerr << "dosbox_run: no screenshot: " << e.what() << "\n";
      return run_screenshot;
    }
  }
  return *result.exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs a picture executable with the real viewer stub under DOSBox, headless",
               "dosbox_run"};
  Options o;
  // Set before parsing, so that --dosrun can replace it.
  o.session.dosrun_com = DOSRUN_COM_PATH;
  describe(app, o);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << "dosbox_run: " << e.what() << " (see dosbox_run --help)\n";
    return run_usage;
  }
  try {
    return run(o);
  } catch (const std::exception& e) {
    std::cerr << "dosbox_run: " << e.what() << "\n";
    return run_not_ended;
  }
}

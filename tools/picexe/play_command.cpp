// picexe play FILE.EXE [options] [-- DOS COMMAND TAIL]: runs the picture executable on
// the emulated PC in real time, in a window, or headless with a snapshot.
//
// Exit codes. The program's own exit code is passed on: 0, 255, or 1 to n for the n-th
// key of a "/K" list. A DOS command tail holds at most 125 characters after its blank
// (127 bytes with the blank and the 0Dh), so a key list has at most 123 entries and the
// codes 124 to 254 never come from the program (an exit status has 8 bits: 256 and up
// are not available). play's own outcomes use some of them.
#include <unistd.h>

#include <filesystem>
#include <iomanip>
#include <iostream>
#include <memory>
#include <numeric>
#include <stdexcept>

#include "builder/file_report.h"
#include "builder/image.h"
#include "builder/picture_file.h"
#include "builder/picture_png.h"
#include "commands.h"
#include "file_io.h"
#include "options.h"
#include "payload/layout.h"
#include "tools/player/key_names.h"
#include "tools/player/machines.h"
#include "tools/player/play_file.h"
#include "tools/player/session.h"
#include "tools/player/window.h"

namespace picexe {

namespace {

namespace fs = std::filesystem;

// The initial values are the defaults when an option is not given. The machine, the keys and the
// scale stay as typed here; run_play checks them after the parse.
struct PlayOptions {
  std::string file;
  std::vector<std::string> tail;
  std::string machine = "vga";
  std::string keys;
  std::string snapshot;
  std::string scale = "smooth";
  bool headless = false;
  bool real_time = false;
  bool fullscreen = false;
  bool hold = false;
  bool rgb = false;
};

// The codes are written out by hand, apart from the player:: constants that run_play returns, so
// the two have to be changed together.
const char* exit_code_help =
    "Exit codes: 0 or another of the program's own (1 to n for the n-th key of a /K list; "
    "255 for a refusal, Ctrl-C or Ctrl-Break), or play's own, which the program cannot "
    "give: 250 a "
    "bad command line, 251 a file that cannot be read or is no picture executable, 252 a "
    "snapshot or a standard output that cannot be written, 253 the emulated PC could not "
    "run the program to its end, 254 the window was closed first.";

// Sets up the one description that parsing, the help text and with_play_options share. The options
// are bound to o by reference, so o has to live as long as app is parsed.
void describe(CLI::App& app, PlayOptions& o) {
  app.description(
      "Run a picture executable on the emulated PC in real time: in a window when a display "
      "is there, else headless. Arguments after -- are the DOS command tail (/T5, /KYN).");
  app.add_option("file", o.file, "the picture executable")->required();
  app.add_option("tail", o.tail, "the DOS command tail, after --");
  CLI::Option* machine = app.add_option("--machine", o.machine,
                                        "the PC: " + player::machine_names() + " (default vga)");
  // These names serve only the completion. CLI11 accepts any text here, and run_play looks the
  // machine up, so that a wrong name gets play's own message and exit code.
  std::vector<std::string> machines;
  for (const auto& m : player::machine_choices()) machines.push_back(m.name);
  set_completion_words(machine, machines);
  app.add_option("--keys", o.keys,
                 "keys typed once the picture is complete, one a timer tick, separated by "
                 "blanks: a character or one of " +
                     player::named_key_list());
  app.add_option("--snapshot", o.snapshot,
                 "write the screen as the monitor shows it when the picture is complete, as "
                 "a PNG image");
  app.add_flag("--rgb", o.rgb,
               "write the snapshot in 24-bit RGB; without it as a palette image of exactly "
               "its colours when it has at most 256");
  app.add_flag("--headless", o.headless, "no window: run as fast as the host can");
  app.add_flag("--realtime", o.real_time, "headless, but in real time");
  // The two words are for completion only; run_play refuses other values.
  set_completion_words(
      app.add_option("--scale", o.scale, "window scaling: smooth or nearest (default smooth)"),
      {"smooth", "nearest"});
  app.add_flag("--fullscreen", o.fullscreen, "start full-screen (Alt-Enter toggles)");
  app.add_flag("--hold", o.hold,
               "after the program ends, keep the window open as it left the screen, until a "
               "key or closing the window (the exit code stays the program's)");
  // The same record that add_common_options fills, so status() obeys play's flags too. They are
  // added here by hand because their help texts differ, and here --quiet and --verbose do not
  // exclude each other.
  Settings& s = settings();
  app.add_flag("-q,--quiet", s.quiet, "print nothing of play's own but errors");
  app.add_flag("-v,--verbose", s.verbose, "say how long the picture took, and how it ended");
  app.add_flag("-n,--no-clobber", s.no_clobber,
               "leave a --snapshot file that exists alone: nothing written, exit code 252");
  app.footer(std::string("Examples:\n  picexe play SAMPLE.EXE -- /T5\n"
                         "  picexe play SAMPLE.EXE --headless --snapshot shown.png --keys N "
                         "-- /KYN\n\n") +
             exit_code_help +
             "\nWithout a time limit, a headless run that waits for a key when none is left "
             "to type gets Esc, then Ctrl-Break, and says so on standard error.");
}

// Whether a file can be made at `path`: checked before the run, so that a run is not
// made for nothing.
bool snapshot_path_usable(const std::string& path, std::string& why) {
  // With an error code these calls do not throw. A path that does not exist simply counts as no
  // directory, and the checks go on.
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    why = quoted_name(path) + " is a directory";
    return false;
  }
  // A bare "shown.png" has an empty parent path, which means the current directory.
  fs::path dir = fs::path(path).parent_path();
  if (dir.empty()) dir = ".";
  if (!fs::is_directory(dir, ec)) {
    why = "no directory " + quoted_name(dir.string());
    return false;
  }
  // Only the directory is tested. Writing can still fail later, and run_play handles that when it
  // writes the snapshot.
  if (::access(dir.c_str(), W_OK) != 0) {
    why = "directory " + quoted_name(dir.string()) + " is not writable";
    return false;
  }
  return true;
}

// The emulator and the PNG writer have image types of their own, so the pixels are copied one at a
// time as three bytes in the order red, green, blue.
builder::RgbImage to_builder_image(const emupc::RgbImage& in) {
  builder::RgbImage out(int(in.width), int(in.height));
  for (unsigned y = 0; y < in.height; ++y)
    for (unsigned x = 0; x < in.width; ++x) {
      const emupc::Rgb8 p = in.at(x, y);
      uint8_t* q = out.at(int(x), int(y));
      q[0] = p.r;
      q[1] = p.g;
      q[2] = p.b;
    }
  return out;
}

}  // namespace

// The app and its options exist only during the call, so use must not keep the reference or
// pointers to options. Nothing is parsed; the app is only described.
void with_play_options(const std::function<void(const CLI::App&)>& use) {
  CLI::App app{"", "picexe play"};
  PlayOptions o;
  describe(app, o);
  use(app);
}

std::string play_help() {
  CLI::App app{"", "picexe play"};
  PlayOptions o;
  describe(app, o);
  return app.help();
}

namespace {

// Everything that can be refused beforehand is checked first: the options, then the snapshot path,
// then the program file. Only then is a window opened and the program run. After the run come the
// program's output, the optional hold, the messages and the snapshot, and the result is the exit
// code for the whole process.
int run_play(const std::vector<std::string>& args) {
  CLI::App app{"", "picexe play"};
  PlayOptions o;
  describe(app, o);
  // CallForHelp derives from ParseError, so its handler has to come first; otherwise --help would
  // be reported as a usage error.
  try {
    // CLI11 takes the words of a vector from its back, so they are handed over in reverse: "A.EXE
    // --headless" becomes "--headless", "A.EXE".
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return exit_ok;
  } catch (const CLI::ParseError& e) {
    std::cerr << "picexe play: " << e.what() << " (see picexe play --help)\n";
    return player::play_usage;
  }
  const player::MachineChoice* machine = player::find_machine(o.machine);
  if (!machine) {
    std::cerr << "picexe play: no machine \"" << o.machine << "\": choose one of "
              << player::machine_names() << "\n";
    return player::play_usage;
  }
  // An error here is the entry that names no key; it is empty when the whole list is understood.
  const player::KeyList keys = player::parse_key_list(o.keys);
  if (!keys.error.empty()) {
    std::cerr << "picexe play: --keys: \"" << keys.error
              << "\" names no key: give a character or one of " << player::named_key_list() << "\n";
    return player::play_usage;
  }
  if (o.scale != "smooth" && o.scale != "nearest") {
    std::cerr << "picexe play: --scale is smooth or nearest, not \"" << o.scale << "\"\n";
    return player::play_usage;
  }
  // Joins the words with single blanks: "/T5" and "/KYN" become "/T5 /KYN", 8 characters. The
  // first word gets no blank in front, and no words give an empty tail.
  const std::string arguments = std::accumulate(
      o.tail.begin(), o.tail.end(), std::string(),
      [](const std::string& a, const std::string& b) { return a.empty() ? b : a + " " + b; });
  // Measured after joining, so the blanks between the words count towards the limit.
  if (arguments.size() > player::max_arguments) {
    std::cerr << "picexe play: the DOS command tail is " << arguments.size()
              << " characters long; DOS passes at most " << player::max_arguments << "\n";
    return player::play_usage;
  }
  std::string why;
  // A snapshot that could not be written is refused before the run, which in real time may take
  // long.
  if (!o.snapshot.empty() && !snapshot_path_usable(o.snapshot, why)) {
    std::cerr << "picexe play: cannot write snapshot " << quoted_name(o.snapshot) << ": " << why
              << "\n";
    return player::play_snapshot;
  }
  // An empty result means that nothing stands in the way; without --snapshot the question is not
  // asked at all.
  if (const auto refusal = o.snapshot.empty() ? std::nullopt : clobber_refusal(o.snapshot)) {
    error(*refusal);
    return player::play_snapshot;
  }
  // Keeps the snapshot from replacing the program that is to be run. The span has one element
  // because play has a single input.
  if (!o.snapshot.empty() && input_named_by(o.snapshot, std::span(&o.file, 1))) {
    std::cerr << "picexe play: " << input_as_output_error(o.snapshot, o.file) << "\n";
    return player::play_snapshot;
  }

  // Any failed read ends here with one exit code, a file over the length limit included.
  const ReadResult in = read_file(o.file, builder::max_file_length);
  if (in.status != ReadResult::ok) {
    std::cerr << "picexe play: " << in.error << "\n";
    return player::play_unreadable;
  }
  player::PlayRequest request;
  // Fills request.file on success, or why on failure, worded to follow "is".
  if (!player::playable_file(in.bytes, request.file, why)) {
    std::cerr << "picexe play: " << quoted_name(o.file) << " is " << why << "\n";
    return player::play_unreadable;
  }
  request.program_name = player::dos_name(o.file);
  request.machine = machine->config;
  request.arguments = arguments;
  request.keys = keys.keys;
  request.real_time = o.real_time;

  std::unique_ptr<player::Window> window;
  // With program name SAMPLE.EXE, tail /T5 and machine vga this reads "picexe play SAMPLE.EXE /T5
  // (vga)"; without a tail there is only one blank before the bracket. It is kept in a variable
  // because the hold below extends it.
  const std::string window_title = "picexe play " + request.program_name +
                                   (arguments.empty() ? "" : " ") + arguments + " (" +
                                   machine->name + ")";
  // A window that cannot be opened is no error: the reason is told and the run goes on without
  // one.
  if (!o.headless) {
    player::WindowOptions w;
    w.title = window_title;
    w.smooth = o.scale == "smooth";
    w.fullscreen = o.fullscreen;
    std::string no_display;
    window = player::Window::open(w, no_display);
    if (!window) status("no window (" + no_display + "): the run goes on headless");
  }
  // Null when there is no window. The request only borrows the pointer, so window has to stay
  // alive until play() returns.
  request.monitor = window.get();

  const player::PlayResult result = player::play(request);
  // The program's standard output is written and flushed before its standard error, so the two
  // keep this order when both go to the same terminal.
  std::cout << result.stdout_bytes;
  flush_standard_output();
  std::cerr << result.stderr_bytes;
  for (const std::string& note : result.notes) std::cerr << note << "\n";
  std::cerr << std::flush;
  // Holding needs all four: the option, a window that was opened, one that the user has not closed
  // yet, and a last screen to show. The pointer is tested before on_screen() is called on it.
  if (o.hold && window && window->on_screen() && result.last_screen) {
    // The operator's screen as the program left it, until the operator has seen it; the
    // title says that the program has ended.
    window->set_title(window_title + ": ended" +
                      (result.end == player::PlayEnd::program_ended
                           ? " with exit code " + std::to_string(result.exit_code)
                           : "") +
                      "; a key closes the window");
    player::hold(*window, *result.last_screen);
  }
  // Closes the window now, so that it does not stay up while the messages and the snapshot are
  // written. request.monitor must not be used after this.
  window.reset();

  // Turns the way the run ended into an exit code and, where there is something to say, a message.
  const player::PlayOutcome outcome = player::play_outcome(result, quoted_name(o.file));
  if (!outcome.message.empty()) std::cerr << "picexe play: " << outcome.message << "\n";
  // Nothing was run, so there is neither a time to report nor a screen to save.
  if (result.end == player::PlayEnd::not_loaded) return outcome.exit_code;
  const int code = outcome.exit_code;
  if (settings().verbose) {
    // The emulated time is read without a test of its own, so it has to be set whenever
    // seconds_to_picture is. The switch to fixed notation is undone afterwards; the precision of 6
    // that remains is the stream's default.
    if (result.seconds_to_picture)
      std::cerr << "picexe play: picture complete after " << *result.seconds_to_picture << " s ("
                << std::fixed << std::setprecision(6) << *result.virtual_seconds_to_picture
                << std::defaultfloat << " s on the emulated PC)\n";
    std::cerr << "picexe play: exit code " << code << "\n";
  }
  if (!o.snapshot.empty()) {
    // Having no picture to save is told but is not a failed write, so the exit code of the run
    // stands.
    if (!result.picture) {
      std::cerr << "picexe play: no snapshot written: "
                << (result.end == player::PlayEnd::window_closed
                        ? "the window was closed before the picture was complete"
                        : "the picture was never shown")
                << "\n";
    } else {
      // This name hides the function error() within the block, so the failure below is written to
      // std::cerr directly.
      std::string error;
      std::vector<uint8_t> png;
      try {
        png = builder::write_picture_png(
            to_builder_image(*result.picture),
            o.rgb ? builder::PngColours::rgb : builder::PngColours::fewest);
      } catch (const builder::ImageError& e) {
        error = e.what();
      }
      // After a failed encoding write_file is not called, so the encoder's message is the one that
      // gets printed.
      if (error.empty() && write_file(o.snapshot, png, error, o.file)) {
        status("wrote " + quoted_name(o.snapshot) + ": " + std::to_string(result.picture->width) +
               "x" + std::to_string(result.picture->height));
      } else {
        std::cerr << "picexe play: cannot write snapshot: " << error << "\n";
        // A snapshot that cannot be written takes precedence over the program's own exit code.
        return player::play_snapshot;
      }
    }
  }
  return code;
}

}  // namespace

// Registers play on the parent with a short description only; its real options are set up inside
// run_play.
Command add_play_command(CLI::App& parent) {
  CLI::App* app = parent.add_subcommand(
      "play",
      "Run a picture executable on the emulated PC: in a window, or headless with a "
      "snapshot (picexe play --help for its options)");
  // Everything after "play" is play's own: it parses it itself, so that its usage
  // errors get its own exit code.
  app->prefix_command();
  // Called without a name, this removes CLI11's help flag, so --help stays among the remaining
  // words and run_play answers it with play's own help.
  app->set_help_flag();
  // The lambda reads the remaining words when it is called, which has to be after the parent's
  // parse. It holds a bare pointer to a subcommand that parent owns, so parent must outlive the
  // Command.
  return {app, [app] { return run_play(app->remaining()); }, player::play_snapshot};
}

}  // namespace picexe

// The web page's module: the player's run of a picture executable on the emulated PC,
// with the page's canvas as its monitor and the page's key events as the host keyboard,
// and info's report of a file. The page's script (web/player.js) calls these functions;
// a run gives the browser its turn at every frame and while it waits for the wall
// clock, so that the page stays responsive whatever the file does.
#include <emscripten.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "builder/file_report.h"
#include "builder/payload.h"
#include "builder/picture_file.h"
#include "emupc/keyboard.h"
#include "testing/fixtures.h"
#include "tools/player/host_keys.h"
#include "tools/player/machines.h"
#include "tools/player/play_file.h"
#include "tools/player/session.h"
#include "web/dom_keys.h"

// The page's side (player.js sets these on the module before it starts it).
EM_JS(void, page_show_frame, (const uint8_t* rgba, unsigned width, unsigned height),
      { Module.showFrame(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });
EM_JS(void, page_picture_complete, (double seconds, double virtual_seconds),
      { Module.pictureComplete(seconds, virtual_seconds); });
// The browser's turn: keys, drawing, the page's buttons. A message to itself comes back
// as soon as the browser has done what is due, without the timers' minimum delay.
EM_ASYNC_JS(void, page_yield, (), { await Module.yieldToBrowser(); });
EM_ASYNC_JS(void, page_sleep, (double ms),
            { await new Promise(function(resolve) { setTimeout(resolve, ms); }); });

namespace {

using Clock = std::chrono::steady_clock;

class PageMonitor : public player::Monitor {
 public:
  explicit PageMonitor(bool shown) : shown_(shown) {}

  void show(const emupc::RgbImage& screen) override {
    if (!shown_) {
      page_yield();
      return;
    }
    rgba_.resize(size_t(screen.width) * screen.height * 4);
    for (size_t i = 0; i < screen.pixels.size(); ++i) {
      rgba_[4 * i] = screen.pixels[i].r;
      rgba_[4 * i + 1] = screen.pixels[i].g;
      rgba_[4 * i + 2] = screen.pixels[i].b;
      rgba_[4 * i + 3] = 0xFF;
    }
    page_show_frame(rgba_.data(), screen.width, screen.height);
    page_yield();
  }
  bool poll(std::vector<emupc::Keystroke>& keys) override {
    keys.insert(keys.end(), pressed_.begin(), pressed_.end());
    pressed_.clear();
    return !stopped_;
  }
  void wait_until(Clock::time_point when) override {
    const double ms = std::chrono::duration<double, std::milli>(when - Clock::now()).count();
    if (ms > 0) page_sleep(ms);
  }
  void picture_complete(double seconds, double virtual_seconds) override {
    if (shown_) page_picture_complete(seconds, virtual_seconds);
  }

  void press(const emupc::Keystroke& key) { pressed_.push_back(key); }
  void stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }
  void start() {
    stopped_ = false;
    pressed_.clear();
  }

 private:
  const bool shown_;  // false: draws nothing, only gives the browser its turn
  std::vector<uint8_t> rgba_;
  std::vector<emupc::Keystroke> pressed_;
  bool stopped_ = false;
};

PageMonitor monitor(true);
PageMonitor warm_up_monitor(false);

// What the last call left for the page to read.
std::string text;
struct LastRun {
  std::string standard_error;  // the program's, then the player's notes
  std::string message;         // play's own line, when the run did not end by the program
} last;

}  // namespace

extern "C" {

// The machines, one a line: name, a tab, what it is.
EMSCRIPTEN_KEEPALIVE const char* web_machines() {
  text.clear();
  for (const player::MachineChoice& m : player::machine_choices())
    text += std::string(m.name) + "\t" + m.description + "\n";
  return text.c_str();
}

// What info prints for the file, on standard output and then on standard error.
EMSCRIPTEN_KEEPALIVE const char* web_info(const uint8_t* bytes, size_t length, const char* name) {
  const builder::Report report = builder::inspect(std::span(bytes, length));
  text =
      std::string("file:                          ") + name + "\n" + builder::format_report(report);
  if (!report.well_formed()) {
    text += std::string("picexe info: ") + name + " is not a well-formed picture executable\n";
    for (size_t i = 0; i < report.conditions.size(); ++i) {
      const builder::Check& c = report.conditions[i];
      if (c.verdict == builder::Verdict::fail)
        text += "  condition " + std::to_string(i + 1) + " failed: " + c.reason + "\n";
      else if (c.verdict == builder::Verdict::not_checked)
        text += "  condition " + std::to_string(i + 1) + " not checked: " + c.reason + "\n";
    }
  } else if (!report.fits_dos_memory()) {
    text += std::string("picexe info: ") + name + ": " + report.memory.reason + "\n";
  }
  return text.c_str();
}

// A key pressed on the canvas, as KeyboardEvent tells it. False when the emulated
// keyboard has no word for it (the page lets the browser have it then).
EMSCRIPTEN_KEEPALIVE int web_key(const char* key, const char* code, int ctrl, int alt,
                                 int num_lock) {
  const std::optional<player::HostKey> host =
      web::host_key({key, code, ctrl != 0, alt != 0, num_lock != 0});
  if (!host) return 0;
  const std::optional<emupc::Keystroke> stroke = player::keystroke_for(*host);
  if (!stroke) return 0;
  monitor.press(*stroke);
  return 1;
}

// Ends the run at its next frame, as closing the player's window does.
EMSCRIPTEN_KEEPALIVE void web_stop() {
  monitor.stop();
  warm_up_monitor.stop();
}

// A run of a built-in 12h picture that shows nothing, made while the page waits for its
// first file: the browser compiles a module's code quickly at first and its busy parts
// again, optimised, once they have run a while, so that without it the first file would
// run at half speed or less.
EMSCRIPTEN_KEEPALIVE void web_warm_up() {
  warm_up_monitor.start();
  // A file asked for with the page (url=) comes first.
  page_yield();
  if (warm_up_monitor.stopped()) return;
  const builder::IndexedImage pixels = fixture::pattern_pixels(640, 480, 16, 1);
  player::PlayRequest request;
  request.file =
      builder::wrap_payload(builder::assemble_payload(fixture::shipped_style_parts(0x12, pixels)));
  request.program_name = "WARMUP.EXE";
  request.machine = player::find_machine("vga")->config;
  request.arguments = "/T1";
  request.monitor = &warm_up_monitor;
  request.unpaced = true;
  player::play(request);
}

// Runs the file as play does, with the DOS command tail `tail`, on the machine of that
// name, paced to the wall clock unless `unpaced`. The exit code as play gives it; 254 when
// the page stopped it. web_standard_error and web_message tell the rest.
EMSCRIPTEN_KEEPALIVE int web_play(const uint8_t* bytes, size_t length, const char* name,
                                  const char* machine, const char* tail, int unpaced) {
  last = LastRun{};
  const player::MachineChoice* choice = player::find_machine(machine);
  if (!choice) {
    last.message =
        std::string("no machine \"") + machine + "\": choose one of " + player::machine_names();
    return player::play_usage;
  }
  const std::string arguments = tail;
  if (arguments.size() > player::max_arguments) {
    last.message = "the DOS command tail is " + std::to_string(arguments.size()) +
                   " characters long; DOS passes at most " + std::to_string(player::max_arguments);
    return player::play_usage;
  }
  if (length > builder::max_file_length) {
    last.message = std::string(name) + " is longer than " +
                   std::to_string(builder::max_file_length) + " bytes";
    return player::play_unreadable;
  }
  player::PlayRequest request;
  std::string why;
  if (!player::playable_file(std::vector<uint8_t>(bytes, bytes + length), request.file, why)) {
    last.message = std::string(name) + " is " + why;
    return player::play_unreadable;
  }
  request.program_name = player::dos_name(name);
  request.machine = choice->config;
  request.arguments = arguments;
  request.monitor = &monitor;
  request.unpaced = unpaced != 0;
  monitor.start();
  const player::PlayResult result = player::play(request);
  // The operator's screen as the program left it.
  if (result.last_screen) monitor.show(*result.last_screen);
  last.standard_error = result.stderr_bytes;
  for (const std::string& note : result.notes) last.standard_error += note + "\n";
  const player::PlayOutcome outcome = player::play_outcome(result, name);
  last.message = outcome.message;
  return outcome.exit_code;
}

EMSCRIPTEN_KEEPALIVE const char* web_standard_error() { return last.standard_error.c_str(); }
// play's own line about the last run (without its "picexe play: "), or "".
EMSCRIPTEN_KEEPALIVE const char* web_message() { return last.message.c_str(); }

}  // extern "C"

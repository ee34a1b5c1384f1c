// One run of a picture executable on the emulated PC, as the player makes it: the file
// loaded as DOS would load it, the viewer core run on it, and around it the operator
// (keys typed once the picture is complete), the monitor (a window, or nothing) and
// the clock on the wall.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "emupc/config.h"
#include "emupc/vga/render.h"

namespace emupc {
class Machine;
}

namespace player {

// Where the run is shown and where host keys come from: the window, in the player.
class Monitor {
 public:
  virtual ~Monitor() = default;
  // What the emulated monitor shows now; called about 60 times a second of wall time.
  virtual void show(const emupc::RgbImage& screen) = 0;
  // The host keys pressed since the last call, as the emulated keyboard's words, added
  // to `keys`. False when the user has closed the window.
  virtual bool poll(std::vector<emupc::Keystroke>& keys) = 0;
  // Waits until `when` on the wall clock, while the run is ahead of it. A monitor in a
  // page gives the browser its turn instead of blocking it.
  virtual void wait_until(std::chrono::steady_clock::time_point when);
  // The picture is complete (the viewer has begun its wait), `seconds` of wall time and
  // `virtual_seconds` of the emulated PC's time after the start.
  virtual void picture_complete(double /*seconds*/, double /*virtual_seconds*/) {}
};

struct PlayRequest {
  std::vector<uint8_t> file;           // a picture executable of this viewer's layout
  std::string program_name;            // as DOS names it: "SAMPLE.EXE"
  emupc::MachineConfig machine;        // the adapter (the rest is set from the request)
  std::string arguments;               // what the operator typed after the program name
  std::vector<emupc::Keystroke> keys;  // typed once the picture is complete, one a tick
  Monitor* monitor = nullptr;          // none: headless
  // Virtual time paced to the wall clock. So with a monitor unless `unpaced`; headless
  // runs go as fast as the host can, a time limit of the viewer passing in virtual time.
  bool real_time = false;
  // With a monitor: as fast as the host can, the monitor still shown about 60 times a
  // second of wall time and its keys taken then.
  bool unpaced = false;
};

enum class PlayEnd : uint8_t {
  program_ended,  // through DOS, with an exit code
  window_closed,  // the user closed the window first
  not_loaded,     // DOS refuses to load the file: `failure` says why
  failed,         // the emulated PC could not run it: `failure` says why
};

struct PlayResult {
  PlayEnd end = PlayEnd::failed;
  uint8_t exit_code = 0;     // when the program ended
  std::string stderr_bytes;  // what the program wrote to its standard error handle
  std::string stdout_bytes;  // and to its standard output
  std::string failure;
  // The screen as the monitor showed it when the picture was complete (the viewer
  // began its wait); none when it never was, or the adapter is no EGA or VGA.
  std::optional<emupc::RgbImage> picture;
  std::optional<double> seconds_to_picture;          // wall time from the start to then
  std::optional<double> virtual_seconds_to_picture;  // and the emulated PC's
  // What the monitor showed when the program ended (or the run stopped), for a run with
  // a monitor that was still open then.
  std::optional<emupc::RgbImage> last_screen;
  // What the player did on its own, one line each (a key it pressed for nobody).
  std::vector<std::string> notes;
};

// The first tick after the picture is complete at which --keys begin, one a tick: by
// then a viewer without a time limit has left its polling phase (which ends at the
// first tick) and is reading keys.
constexpr unsigned first_key_tick = 2;

// The longest a headless run may take, in virtual time: the longest time limit (3600
// seconds) and a margin. A program that has not ended by then never will.
constexpr uint64_t headless_limit_ns = 3700ull * 1'000'000'000;

PlayResult play(const PlayRequest& request);

// After the run: the monitor keeps showing `screen` until a key is pressed on it (true)
// or it is closed (false).
bool hold(Monitor& monitor, const emupc::RgbImage& screen);

// What the emulated monitor shows now: the EGA's or VGA's picture, a text screen with
// its characters; on the system BIOS's cards the text screen from the BIOS's buffer.
emupc::RgbImage monitor_image(const emupc::Machine& machine);

}  // namespace player

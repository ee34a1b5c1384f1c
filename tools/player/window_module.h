// The seam between the player and its window module, a shared library of its own that
// holds the SDL window and is loaded only when a window is opened: a tool run that opens
// none starts without SDL and the fifty-odd libraries it brings. The module speaks SDL's
// words (key codes, modifiers); the player turns them into the emulated keyboard's.
#pragma once

#include <string>
#include <vector>

#include "emupc/vga/render.h"

namespace player {

struct WindowOptions {
  std::string title;
  bool smooth = true;  // linear filtering when scaling; else nearest pixel
  bool fullscreen = false;
};

// One key press in the window: an SDL key code with its modifiers, or a printable
// character typed as the host's keyboard layout makes it.
struct HostKey {
  int keycode = 0;
  unsigned modifiers = 0;
  char typed = 0;  // a character (20h-7Eh) typed; then keycode and modifiers are unused
};

class HostWindow {
 public:
  virtual ~HostWindow() = default;
  virtual void set_title(const std::string& title) = 0;
  // Whether the window is on a screen somebody looks at: not under SDL's display-less
  // drivers (dummy, offscreen), where nobody could press a key in it or close it.
  virtual bool on_screen() const = 0;
  // The emulated monitor's picture, scaled to 4:3 in whatever size the window has.
  virtual void show(const emupc::RgbImage& screen) = 0;
  // The keys pressed since the last call, added to `keys`; false once the window is
  // closed. Alt-Enter, which toggles full-screen, is the window's own.
  virtual bool poll(std::vector<HostKey>& keys) = 0;
};

// The module's one entry, by this name: opens the window, or gives nullptr with the
// reason in `why` when there is no display.
using OpenHostWindow = HostWindow*(const WindowOptions& options, std::string& why);
inline constexpr const char* open_host_window_entry = "player_open_host_window";

}  // namespace player

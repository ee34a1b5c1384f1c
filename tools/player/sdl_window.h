// The player's window: the emulated monitor, scaled to 4:3 in whatever size the window
// has, and the host keyboard as the emulated one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/player/session.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace player {

struct WindowOptions {
  std::string title;
  bool smooth = true;  // linear filtering when scaling; else nearest pixel
  bool fullscreen = false;
};

class SdlWindow : public Monitor {
 public:
  // Opens the window; nullptr, with the reason in `why`, when there is no display.
  static std::unique_ptr<SdlWindow> open(const WindowOptions& options, std::string& why);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  void set_title(const std::string& title);
  // Whether the window is on a screen somebody looks at: not under SDL's display-less
  // drivers (dummy, offscreen), where nobody could press a key in it or close it.
  bool on_screen() const { return on_screen_; }
  void show(const emupc::RgbImage& screen) override;
  bool poll(std::vector<emupc::Keystroke>& keys) override;

 private:
  SdlWindow() = default;
  void toggle_fullscreen();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  unsigned texture_width_ = 0, texture_height_ = 0;
  bool open_ = true;
  bool on_screen_ = true;
};

// The emulated keyboard's word for a host key press (an SDL key code with its
// modifiers), when it has one; printable characters come as text instead.
std::optional<emupc::Keystroke> keystroke_for_host_key(int sdl_keycode, unsigned modifiers);

}  // namespace player

// The window module (window_module.h): the player's window through SDL, built as a
// shared library of its own and loaded only when a window is opened.
#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <type_traits>

#include "tools/player/window_module.h"

namespace player {

namespace {

// This is 4:3 already, so a new window that gets this size shows the picture without bars.
constexpr int initial_width = 960, initial_height = 720;

// The video driver of a display the operator looks at. SDL_VIDEODRIVER, when set, names
// the driver (the tests' dummy and offscreen ones among them); else the window goes to
// the X display that DISPLAY names, or to the Wayland compositor of WAYLAND_DISPLAY. SDL
// left to itself falls back to its offscreen driver when neither answers, and the run
// would go on in a window that nobody sees.
bool start_video(std::string& why) {
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
  };
  if (set("SDL_VIDEODRIVER")) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    why = std::string("no video: ") + SDL_GetError();
    return false;
  }
  const char* x_display = set("DISPLAY");
  const char* wayland_display = set("WAYLAND_DISPLAY");
  if (!x_display && !wayland_display) {
    why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
  }
  if (x_display) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    why = std::string("cannot open X display ") + x_display;
  }
  if (wayland_display) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    why = (x_display ? why + ", nor " : std::string("cannot ")) + "connect to Wayland display " +
          wayland_display;
  } else {
    why += ", and WAYLAND_DISPLAY is not set";
  }
  return false;
}

// The largest 4:3 rectangle in the middle of the output: the monitor's picture is 4:3
// whatever its pixel count (640x350 and 320x200 as much as 640x480).
SDL_Rect screen_area(int width, int height) {
  SDL_Rect r;
  // Compares the proportions without dividing. For 1920x1080, 5760 > 4320, so the height decides:
  // the area is 1440x1080 with x = 240, leaving bars left and right.
  if (width * 3 > height * 4) {
    r.h = height;
    r.w = height * 4 / 3;
  } else {
    // For 600x800, 1800 is not above 3200, so the width decides: the area is 600x450 with y = 175,
    // leaving bars above and below.
    r.w = width;
    r.h = width * 3 / 4;
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

class SdlWindow : public HostWindow {
 public:
  static std::unique_ptr<SdlWindow> open(const WindowOptions& options, std::string& why);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  void set_title(const std::string& title) override;
  bool on_screen() const override { return on_screen_; }
  void show(const emupc::RgbImage& screen) override;
  bool poll(std::vector<HostKey>& keys) override;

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

std::unique_ptr<SdlWindow> SdlWindow::open(const WindowOptions& options, std::string& why) {
  if (!start_video(why)) {
    SDL_Quit();
    return nullptr;
  }
  std::unique_ptr<SdlWindow> w(new SdlWindow());
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, options.smooth ? "linear" : "nearest");
  // Hidden until its renderer is there: a renderer that needs another kind of window
  // (OpenGL, say) makes SDL destroy the first one and create it anew, and a window that
  // flashed up and went would be a different window from the one that stays.
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN |
                       (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                SDL_WINDOWPOS_CENTERED, initial_width, initial_height, flags);
  if (w->window_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (w->window_ && !w->renderer_)
    w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_SOFTWARE);
  if (!w->renderer_) {
    why = std::string("no window: ") + SDL_GetError();
    return nullptr;  // the destructor closes what was opened
  }
  SDL_ShowWindow(w->window_);
  const std::string driver = SDL_GetCurrentVideoDriver();
  w->on_screen_ = driver != "dummy" && driver != "offscreen";
  SDL_StartTextInput();
  return w;
}

// Goes in reverse order of creation, since the texture belongs to the renderer and the renderer to
// the window. Each may be null after a failed open. SDL_Quit ends all of SDL, so nothing else in
// the process may go on using it.
SdlWindow::~SdlWindow() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

void SdlWindow::show(const emupc::RgbImage& screen) {
  if (screen.width == 0 || screen.height == 0) return;
  // The texture is reused from frame to frame and replaced only when the emulated screen changes
  // size, say from 640x480 to 320x200. After a failed creation it is null, so the next show tries
  // again.
  if (!texture_ || texture_width_ != screen.width || texture_height_ != screen.height) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                 int(screen.width), int(screen.height));
    texture_width_ = screen.width;
    texture_height_ = screen.height;
    if (!texture_) return;
  }
  static_assert(sizeof(emupc::Rgb8) == 3);
  // The last argument is the length of a row in bytes: 640 pixels make 1920. It holds only while
  // pixels are three bytes wide and rows have no padding.
  SDL_UpdateTexture(texture_, nullptr, screen.pixels.data(), int(screen.width) * 3);
  int width = 0, height = 0;
  // Asks for the size in pixels, which on a high-DPI display can be larger than the window's size.
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  // Paints the bars beside the picture black, because the copy below covers only the 4:3 area.
  SDL_RenderClear(renderer_);
  const SDL_Rect area = screen_area(width, height);
  SDL_RenderCopy(renderer_, texture_, nullptr, &area);
  SDL_RenderPresent(renderer_);
}

void SdlWindow::set_title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void SdlWindow::toggle_fullscreen() {
  // The desktop flag includes the bit of ordinary fullscreen, so the test is true in either
  // fullscreen mode.
  const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool SdlWindow::poll(std::vector<HostKey>& keys) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        open_ = false;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) open_ = false;
        break;
      case SDL_KEYDOWN: {
        const SDL_Keycode key = e.key.keysym.sym;
        const unsigned mods = e.key.keysym.mod;
        if ((mods & KMOD_ALT) && (key == SDLK_RETURN || key == SDLK_KP_ENTER)) {
          if (!e.key.repeat) toggle_fullscreen();
          break;
        }
        keys.push_back({int(key), mods, 0});
        break;
      }
      case SDL_TEXTINPUT:
        for (const char* c = e.text.text; *c; ++c)
          if (*c >= 0x20 && *c <= 0x7E) keys.push_back({0, 0, *c});
        break;
      default:
        break;
    }
  }
  return open_;
}

}  // namespace

}  // namespace player

extern "C" __attribute__((visibility("default"))) player::HostWindow* player_open_host_window(
    const player::WindowOptions& options, std::string& why) {
  static_assert(std::is_same_v<decltype(player_open_host_window), player::OpenHostWindow>);
  return player::SdlWindow::open(options, why).release();
}

#include "tools/player/sdl_window.h"

#include <SDL.h>

#include <cstdlib>

#include "emupc/keyboard.h"

namespace player {

namespace {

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
  if (width * 3 > height * 4) {
    r.h = height;
    r.w = height * 4 / 3;
  } else {
    r.w = width;
    r.h = width * 3 / 4;
  }
  r.x = (width - r.w) / 2;
  r.y = (height - r.h) / 2;
  return r;
}

}  // namespace

std::optional<emupc::Keystroke> keystroke_for_host_key(int key, unsigned mods) {
  namespace k = emupc::keys;
  const bool ctrl = mods & KMOD_CTRL;
  const bool num_lock = mods & KMOD_NUM;
  if (ctrl && (key == SDLK_PAUSE || key == SDLK_SCROLLLOCK || key == SDLK_CANCEL))
    return k::ctrl_break;
  if (ctrl && key >= SDLK_a && key <= SDLK_z) return k::character(char(key - SDLK_a + 1));
  if (key >= SDLK_F1 && key <= SDLK_F12) return k::f(unsigned(key - SDLK_F1 + 1));
  switch (key) {
    case SDLK_ESCAPE:
      return k::escape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return k::enter;
    case SDLK_BACKSPACE:
      return k::backspace;
    case SDLK_TAB:
      return k::tab;
    // The separate cursor block of an enhanced keyboard.
    case SDLK_HOME:
      return k::gray(k::home);
    case SDLK_END:
      return k::gray(k::end);
    case SDLK_PAGEUP:
      return k::gray(k::page_up);
    case SDLK_PAGEDOWN:
      return k::gray(k::page_down);
    case SDLK_UP:
      return k::gray(k::up);
    case SDLK_DOWN:
      return k::gray(k::down);
    case SDLK_LEFT:
      return k::gray(k::left);
    case SDLK_RIGHT:
      return k::gray(k::right);
    case SDLK_INSERT:
      return k::gray(k::insert);
    case SDLK_DELETE:
      return k::gray(k::del);
    default:
      break;
  }
  // The keypad with NumLock off: its cursor keys. With NumLock on it types digits.
  if (num_lock) return std::nullopt;
  switch (key) {
    case SDLK_KP_7:
      return k::home;
    case SDLK_KP_1:
      return k::end;
    case SDLK_KP_9:
      return k::page_up;
    case SDLK_KP_3:
      return k::page_down;
    case SDLK_KP_8:
      return k::up;
    case SDLK_KP_2:
      return k::down;
    case SDLK_KP_4:
      return k::left;
    case SDLK_KP_6:
      return k::right;
    case SDLK_KP_0:
      return k::insert;
    case SDLK_KP_PERIOD:
      return k::del;
    default:
      return std::nullopt;
  }
}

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

SdlWindow::~SdlWindow() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

void SdlWindow::show(const emupc::RgbImage& screen) {
  if (screen.width == 0 || screen.height == 0) return;
  if (!texture_ || texture_width_ != screen.width || texture_height_ != screen.height) {
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                 int(screen.width), int(screen.height));
    texture_width_ = screen.width;
    texture_height_ = screen.height;
    if (!texture_) return;
  }
  static_assert(sizeof(emupc::Rgb8) == 3);
  SDL_UpdateTexture(texture_, nullptr, screen.pixels.data(), int(screen.width) * 3);
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect area = screen_area(width, height);
  SDL_RenderCopy(renderer_, texture_, nullptr, &area);
  SDL_RenderPresent(renderer_);
}

void SdlWindow::set_title(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void SdlWindow::toggle_fullscreen() {
  const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

bool SdlWindow::poll(std::vector<emupc::Keystroke>& keys) {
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
        if (const std::optional<emupc::Keystroke> k = keystroke_for_host_key(key, mods))
          keys.push_back(*k);
        break;
      }
      case SDL_TEXTINPUT:
        // Printable characters, as the host's layout typed them; the emulated keyboard
        // makes each with the US layout's key.
        for (const char* c = e.text.text; *c; ++c) {
          if (*c < 0x20 || *c > 0x7E) continue;
          try {
            keys.push_back(emupc::keys::character(*c));
          } catch (const std::invalid_argument&) {
          }
        }
        break;
      default:
        break;
    }
  }
  return open_;
}

}  // namespace player

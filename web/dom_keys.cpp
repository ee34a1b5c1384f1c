#include "web/dom_keys.h"

#include <SDL_keycode.h>  // the key codes and modifiers alone

#include <array>
#include <utility>

namespace web {

namespace {

// Keys by KeyboardEvent.key that type no character.
constexpr std::array<std::pair<std::string_view, int>, 17> named = {{
    {"Escape", SDLK_ESCAPE},
    {"Enter", SDLK_RETURN},
    {"Backspace", SDLK_BACKSPACE},
    {"Tab", SDLK_TAB},
    {"Home", SDLK_HOME},
    {"End", SDLK_END},
    {"PageUp", SDLK_PAGEUP},
    {"PageDown", SDLK_PAGEDOWN},
    {"ArrowUp", SDLK_UP},
    {"ArrowDown", SDLK_DOWN},
    {"ArrowLeft", SDLK_LEFT},
    {"ArrowRight", SDLK_RIGHT},
    {"Insert", SDLK_INSERT},
    {"Delete", SDLK_DELETE},
    {"Pause", SDLK_PAUSE},
    {"ScrollLock", SDLK_SCROLLLOCK},
    // What Ctrl-Pause reports in some browsers.
    {"Cancel", SDLK_CANCEL},
}};

// The keypad's keys by KeyboardEvent.code, for when NumLock is off and they are the
// keypad's cursor block.
constexpr std::array<std::pair<std::string_view, int>, 12> keypad = {{
    {"Numpad0", SDLK_KP_0},
    {"Numpad1", SDLK_KP_1},
    {"Numpad2", SDLK_KP_2},
    {"Numpad3", SDLK_KP_3},
    {"Numpad4", SDLK_KP_4},
    {"Numpad5", SDLK_KP_5},
    {"Numpad6", SDLK_KP_6},
    {"Numpad7", SDLK_KP_7},
    {"Numpad8", SDLK_KP_8},
    {"Numpad9", SDLK_KP_9},
    {"NumpadDecimal", SDLK_KP_PERIOD},
    {"NumpadEnter", SDLK_KP_ENTER},
}};

}  // namespace

std::optional<player::HostKey> host_key(const DomKey& e) {
  player::HostKey k;
  k.modifiers = (e.ctrl ? KMOD_CTRL : 0) | (e.num_lock ? KMOD_NUM : 0);
  // Ctrl with a letter, by the key's place (the character it would type may be none).
  if (e.ctrl && e.code.size() == 4 && e.code.substr(0, 3) == "Key") {
    k.keycode = SDLK_a + (e.code[3] - 'A');
    return k;
  }
  if (e.key.size() == 1) {
    if (e.ctrl || e.alt || e.key[0] < 0x20 || e.key[0] > 0x7E) return std::nullopt;
    k.typed = e.key[0];
    return k;
  }
  for (const auto& [code, keycode] : keypad)
    if (e.code == code) {
      k.keycode = keycode;
      return k;
    }
  if (e.key.size() >= 2 && e.key.size() <= 3 && e.key[0] == 'F') {
    const unsigned n = e.key.size() == 2 ? unsigned(e.key[1] - '0')
                                         : unsigned(e.key[1] - '0') * 10 + unsigned(e.key[2] - '0');
    if (n >= 1 && n <= 12) {
      k.keycode = SDLK_F1 + int(n - 1);
      return k;
    }
  }
  for (const auto& [name, keycode] : named)
    if (e.key == name) {
      k.keycode = keycode;
      return k;
    }
  return std::nullopt;
}

}  // namespace web

#include "tools/player/host_keys.h"

#include <SDL_keycode.h>  // the key codes and modifiers alone: no SDL code is called here

#include <stdexcept>

#include "emupc/keyboard.h"

namespace player {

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

std::optional<emupc::Keystroke> keystroke_for(const HostKey& k) {
  if (!k.typed) return keystroke_for_host_key(k.keycode, k.modifiers);
  // Printable characters, as the host's layout typed them; the emulated keyboard makes
  // each with the US layout's key.
  try {
    return emupc::keys::character(k.typed);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

}  // namespace player

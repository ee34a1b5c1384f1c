// The host keyboard as the emulated one: a key press in SDL's words (its key codes and
// modifiers), which the window module reports and the web page's key events are told in
// too, as the emulated keyboard's word.
#pragma once

#include <optional>

#include "emupc/config.h"
#include "tools/player/window_module.h"

namespace player {

// The emulated keyboard's word for a host key press (an SDL key code with its
// modifiers), when it has one; printable characters come as text instead.
std::optional<emupc::Keystroke> keystroke_for_host_key(int key, unsigned mods);

// The same for a key press as the window reports it: a key code with its modifiers, or
// a character typed.
std::optional<emupc::Keystroke> keystroke_for(const HostKey& key);

}  // namespace player

// A browser's key event in the window's words: the key code and modifiers that SDL
// reports for the same key, or the character it types, so that the page's keys go
// through the player's own mapping (tools/player/host_keys.h).
#pragma once

#include <optional>
#include <string_view>

#include "tools/player/window_module.h"

namespace web {

struct DomKey {
  std::string_view key;   // KeyboardEvent.key: "Escape", "F1", "ArrowUp", "n", ...
  std::string_view code;  // KeyboardEvent.code: the physical key, "Numpad7", "KeyN", ...
  bool ctrl = false;
  bool alt = false;
  bool num_lock = false;  // getModifierState("NumLock")
};

// None for keys the emulated keyboard has no word for (Shift alone, a dead key, ...).
std::optional<player::HostKey> host_key(const DomKey& event);

}  // namespace web

// Keys by the names a user types after --keys: "Esc", "F1", "Ctrl-C", "Home", "N" ...,
// each the word the keyboard BIOS of an enhanced keyboard stores for it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "emupc/config.h"

namespace player {

struct KeyName {
  const char* name;
  emupc::Keystroke key;
};

// The named keys that are no single character, in the order the help lists them.
const std::vector<KeyName>& named_keys();

// One key: a name of named_keys() in any case, or one printable character as the US
// layout types it ("N", "n", "1", "?").
std::optional<emupc::Keystroke> key_by_name(const std::string& name);

struct KeyList {
  std::vector<emupc::Keystroke> keys;
  std::string error;  // the first word that names no key; empty when all did
};

// Words separated by blanks, each one key.
KeyList parse_key_list(const std::string& text);

// The names of named_keys(), separated by blanks: for the help text.
std::string named_key_list();

}  // namespace player

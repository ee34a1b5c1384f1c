/*
 * Turns key names typed by a user into emulated keystrokes. One table serves both the lookup and
 * the help text, so a row added there is accepted and listed at once. A word is tried against that
 * table, then against a few longer aliases, and last as a single character. A list of words is
 * taken whole or not at all.
 */
#include "tools/player/key_names.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <stdexcept>

#include "emupc/keyboard.h"

namespace player {

namespace {

// The sizes are compared first because std::equal reads as many characters from the second string
// as the first one has. The casts matter since tolower is undefined for negative char values.
// "pgup" matches "PgUp".
bool same_name(const std::string& a, const char* b) {
  const std::string other = b;
  return a.size() == other.size() &&
         std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the reference may be
// kept.
const std::vector<KeyName>& named_keys() {
  namespace k = emupc::keys;
  static const std::vector<KeyName> table = {
      {"Esc", k::escape},
      {"Enter", k::enter},
      {"Space", k::space},
      {"Tab", k::tab},
      {"Backspace", k::backspace},
      {"Ctrl-C", k::ctrl_c},
      {"Ctrl-Break", k::ctrl_break},
      {"F1", k::f(1)},
      {"F2", k::f(2)},
      {"F3", k::f(3)},
      {"F4", k::f(4)},
      {"F5", k::f(5)},
      {"F6", k::f(6)},
      {"F7", k::f(7)},
      {"F8", k::f(8)},
      {"F9", k::f(9)},
      {"F10", k::f(10)},
      {"F11", k::f(11)},
      {"F12", k::f(12)},
      // The keypad's cursor keys (NumLock off), which a key list names with a backslash.
      {"Home", k::home},
      {"End", k::end},
      {"PgUp", k::page_up},
      {"PgDn", k::page_down},
      {"Up", k::up},
      {"Down", k::down},
      {"Left", k::left},
      {"Right", k::right},
      {"Ins", k::insert},
      {"Del", k::del},
  };
  return table;
}

// No table name or alias is a single character, so a one-character word always falls through to
// the last step.
std::optional<emupc::Keystroke> key_by_name(const std::string& name) {
  for (const KeyName& k : named_keys())
    if (same_name(name, k.name)) return k.key;
  // Long forms a user may type.
  static const KeyName aliases[] = {
      {"Escape", emupc::keys::escape},    {"Return", emupc::keys::enter},
      {"Insert", emupc::keys::insert},    {"Delete", emupc::keys::del},
      {"PageUp", emupc::keys::page_up},   {"PageDown", emupc::keys::page_down},
      {"Break", emupc::keys::ctrl_break},
  };
  // Aliases are accepted but do not appear in named_key_list.
  for (const KeyName& k : aliases)
    if (same_name(name, k.name)) return k.key;
  if (name.size() == 1 && std::isprint(static_cast<unsigned char>(name[0]))) {
    try {
      // The character goes in with its case kept, so "n" and "N" are asked for separately, unlike
      // the names above.
      return emupc::keys::character(name[0]);
    } catch (const std::invalid_argument&) {
      // A character the emulated keyboard cannot type counts as an unknown name.
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Stops at the first unknown word: "Esc foo N" gives the error "foo" and no keys, and N is not
// looked at. Empty text gives no keys and no error. Blanks only separate words, so the space bar
// has to be written "Space".
KeyList parse_key_list(const std::string& text) {
  KeyList list;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    const std::optional<emupc::Keystroke> key = key_by_name(word);
    if (!key) {
      list.error = word;
      list.keys.clear();
      return list;
    }
    list.keys.push_back(*key);
  }
  return list;
}

std::string named_key_list() {
  std::string s;
  for (const KeyName& k : named_keys()) {
    if (!s.empty()) s += ' ';
    s += k.name;
  }
  return s;
}

}  // namespace player

// The page's key events through the player's key mapping: each DOM key as the emulated
// keyboard gets it, as the player's window maps the same key.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "emupc/keyboard.h"
#include "tools/player/host_keys.h"
#include "web/dom_keys.h"

namespace {

namespace k = emupc::keys;

struct DomCase {
  const char* name;
  web::DomKey event;
  std::optional<emupc::Keystroke> expected;  // none: the page leaves the key alone
};

void PrintTo(const DomCase& c, std::ostream* os) { *os << c.name; }

web::DomKey dom(const char* key, const char* code, bool ctrl = false, bool num_lock = false,
                bool alt = false) {
  return {key, code, ctrl, alt, num_lock};
}

const DomCase dom_cases[] = {
    {"Escape", dom("Escape", "Escape"), k::escape},
    {"Enter", dom("Enter", "Enter"), k::enter},
    {"KeypadEnter", dom("Enter", "NumpadEnter"), k::enter},
    {"F1", dom("F1", "F1"), k::f(1)},
    {"F10", dom("F10", "F10"), k::f(10)},
    {"F12", dom("F12", "F12"), k::f(12)},
    // The separate cursor block: its own words (character E0h).
    {"Home", dom("Home", "Home"), k::gray(k::home)},
    {"ArrowUp", dom("ArrowUp", "ArrowUp"), k::gray(k::up)},
    {"PageDown", dom("PageDown", "PageDown"), k::gray(k::page_down)},
    {"Delete", dom("Delete", "Delete"), k::gray(k::del)},
    // The keypad with NumLock off is a cursor block of its own; on, it types digits.
    {"Keypad7NumLockOff", dom("Home", "Numpad7"), k::home},
    {"KeypadDecimalNumLockOff", dom("Delete", "NumpadDecimal"), k::del},
    {"Keypad7NumLockOn", dom("7", "Numpad7", false, true), k::character('7')},
    {"CtrlC", dom("c", "KeyC", true), k::ctrl_c},
    // Ctrl with a letter by its place, whatever the layout types there.
    {"CtrlCOnAnotherLayout", dom("\xD1\x81", "KeyC", true), k::ctrl_c},
    {"CtrlPause", dom("Pause", "Pause", true), k::ctrl_break},
    {"CtrlCancel", dom("Cancel", "Pause", true), k::ctrl_break},
    {"CtrlScrollLock", dom("ScrollLock", "ScrollLock", true), k::ctrl_break},
    {"PauseAlone", dom("Pause", "Pause"), std::nullopt},
    {"LetterN", dom("N", "KeyN"), k::character('N')},
    {"Digit", dom("1", "Digit1"), k::character('1')},
    {"Space", dom(" ", "Space"), k::space},
    {"ShiftAlone", dom("Shift", "ShiftLeft"), std::nullopt},
    {"AltLetter", dom("x", "KeyX", false, false, true), std::nullopt},
    {"DeadKey", dom("Dead", "BracketLeft"), std::nullopt},
    {"F13", dom("F13", "F13"), std::nullopt},
};

class DomKeys : public testing::TestWithParam<DomCase> {};

TEST_P(DomKeys, ReachTheEmulatedKeyboardAsTheWindowMapsThem) {
  const DomCase& c = GetParam();
  const std::optional<player::HostKey> host = web::host_key(c.event);
  const std::optional<emupc::Keystroke> got =
      host ? player::keystroke_for(*host) : std::optional<emupc::Keystroke>{};
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  if (!got) return;
  EXPECT_EQ(got->word, c.expected->word);
  EXPECT_EQ(got->ctrl_break, c.expected->ctrl_break);
}

INSTANTIATE_TEST_SUITE_P(Page, DomKeys, testing::ValuesIn(dom_cases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace

// The super-VGA chipsets a line-coded picture can be captured on, by the names people
// type (build --chipset, play --machine) and read (info, check, the player's machine
// list), with the card the player emulates for each. The host tools share this one
// table; the viewer knows a chipset by its id alone. Rows are named by the ids, as the
// chipset units of the viewer and the emulated PC are (video_seven, ahead_a); the keys
// typed stay those users know ("video7", "aheada").
#pragma once

#include <string_view>

#include "base/payload_format.h"

namespace format {

struct ChipsetName {
  byte_value id;            // chipset::
  std::string_view key;     // as typed, in lower case: "et4000"
  std::string_view name;    // as printed: "Tseng Labs ET4000"
  std::string_view card;    // the player's card, in its description: "a Tseng Labs ET4000"
  unsigned card_memory_kb;  // the most video memory a card of it came with
};

// "none" (a plain VGA, no card of its own) first, then the chipsets in id order.
inline constexpr ChipsetName chipset_names[] = {
    {chipset::none, "none", "no super-VGA chipset", "", 0},
    {chipset::ati, "ati", "ATI", "an ATI chipset", 1024},
    {chipset::everex, "everex", "Everex", "an Everex chipset", 512},
    {chipset::trident, "trident", "Trident", "a Trident chipset", 1024},
    {chipset::video_seven, "video7", "Video Seven", "a Video Seven chipset", 1024},
    {chipset::paradise, "paradise", "Paradise", "a Paradise chipset", 512},
    {chipset::chips, "chips", "Chips and Technologies", "a Chips and Technologies chipset", 1024},
    {chipset::et3000, "et3000", "Tseng Labs ET3000", "a Tseng Labs ET3000", 512},
    {chipset::et4000, "et4000", "Tseng Labs ET4000", "a Tseng Labs ET4000", 1024},
    {chipset::ahead_a, "aheada", "Ahead A", "an Ahead A chipset", 512},
    {chipset::ahead_b, "aheadb", "Ahead B", "an Ahead B chipset", 1024},
    {chipset::oak, "oak", "Oak", "an Oak chipset", 512},
};

}  // namespace format

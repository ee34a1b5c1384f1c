// Characters for the text screens the player shows (the operator's prompt before and
// after the picture): the emulated video ROM holds no glyphs, so the player draws its
// own 5x7 letters, digits and the punctuation of a command line, as a monitor shows
// them in a character cell.
#pragma once

#include <cstdint>

namespace player {

// Seven rows of the character's 5x7 glyph, bit 4 the leftmost dot; nullptr for a
// character without one (lower case letters are drawn as capitals).
const uint8_t* glyph(uint8_t character);

}  // namespace player

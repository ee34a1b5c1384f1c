// Taking the adapter to the picture's video mode with the display dark.
#pragma once

#include <stdint.h>

// Blanks the display at the start of a vertical retrace, clears video memory and sets
// `mode` (bit 7 clear) with the BIOS's default palette loading off, so that the DAC
// keeps the operator's colours. Returns with the display blanked (and on a VGA the
// screen off) and, on a VGA, colours_in_mode holding the new mode's colour count. For
// a line-coded picture the operator's palette is saved first and the DAC blacked out,
// and the chipset's own mode call is used where it has one.
void set_picture_mode(uint8_t mode);

// Whether the BIOS carried the mode set out. Every mode set of a BIOS puts the mode in
// its data area; a super-VGA BIOS that does not have the mode leaves everything as it
// was, the operator's mode (not `mode`) in the data area.
bool picture_mode_set(uint8_t mode);

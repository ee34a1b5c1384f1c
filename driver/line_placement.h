// Drawing a line-coded picture: its line streams decoded one at a time into the line
// buffer of the work buffer, each line placed on the visible screen from the top down.
#pragma once

// Three placements, chosen once: a 16-colour picture plane by plane through the map
// mask into memory running on from A000h into B000h; a 256-colour picture without a
// super-VGA chipset pixel by pixel through the BIOS; a 256-colour picture on a chipset
// through its 64K banks. Drawing stops at the first line whose stream the load image
// does not hold whole; the lines before it stay on the screen.
void draw_line_picture();

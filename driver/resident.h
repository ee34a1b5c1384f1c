// The private request on the keyboard interrupt through which a resident capture
// program announces itself, and the palette it is handed.
#pragma once

// Asks whether a resident capture program is there. A quiet answer writes the quiet
// marker; a buffer answer replaces the four plane destinations. True when it answered:
// then the command line is not read.
bool resident_handshake();

// Asked again while the palette is loaded: when the resident program answers, it gets
// the 16 attribute palette values and the overscan value of the header, unmasked.
void palette_notice();

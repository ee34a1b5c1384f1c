// The private request on the keyboard interrupt through which a resident capture
// program announces itself, the palette it is handed, and the two ways of running that
// its answer chooses.
#pragma once

#include "base/viewer_state.h"
#include "payload/image_reader.h"
#include "platform/platform.h"

// The resident capture program asks for quiet mode by writing 55AAh into the first
// word of the load image, the banner that served as the stack at entry.
constexpr uint16_t quiet_marker_value = 0x55AA;
inline bool quiet_mode() { return far_read16(image_segment(), 0) == quiet_marker_value; }

// Buffers of a resident capture program instead of the screen: the first plane tells.
inline bool buffer_mode() { return state().resident.plane_segments[0] != screen_segment; }

// Asks whether a resident capture program is there. A quiet answer writes the quiet
// marker; a buffer answer replaces the four plane destinations, unless its first is the
// screen, which counts as no answer. True when it answered: then the command line is
// not read.
bool resident_handshake();

// Asked again while the palette is loaded: when the resident program answers, it gets
// the 16 attribute palette values and the overscan value of the header, unmasked.
void palette_notice();

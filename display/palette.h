// The picture's palette and the operator's. The operator's palette is kept as a
// 785-byte record: the 16 attribute palette registers and the overscan register as
// read, then the 256 DAC colours (red, green, blue) reduced to 6 bits. A line-coded
// picture keeps it at the start of its work buffer; a planar picture, which has no work
// buffer, over the start of its stream area, whose streams are decoded by then.
#pragma once

#include <stdint.h>

constexpr uint16_t saved_palette_bytes = 16 + 1 + 256 * 3;
// The palette save area at the start of a line-coded picture's work buffer, rounded up
// to whole paragraphs; the line buffer follows it.
constexpr uint16_t palette_area_bytes = 800;
static_assert(palette_area_bytes >= saved_palette_bytes && palette_area_bytes % 16 == 0);

// Saves the operator's palette, calls `hand_over_palette` (the notice to a resident
// capture program) with the display dark, loads the picture's attribute palette,
// overscan and (on a VGA, when the payload has one) DAC table, and turns the display on
// at the start of a vertical retrace.
void show_picture(void (*hand_over_palette)());

// On a VGA, unless a save was made already: the palette in force into the record.
// Leaves the display blanked.
void save_palette();

// On a VGA: the record back into the attribute controller and the DAC. Leaves the
// display blanked.
void restore_palette();

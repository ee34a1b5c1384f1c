// The display primitives that mode setting, palette loading and the screen restoration
// share. Each takes the state it needs (status port, adapter) from the state record.
#pragma once

#include <stdint.h>

// Waits for the beginning of a vertical retrace: while one is in progress, then until
// the next one begins. A busy poll of input status 1 without a time limit.
void wait_retrace_start();
// Waits until a vertical retrace is in progress; returns at once when one already is.
void wait_in_retrace();

// Resets the attribute flip-flop and selects index 00h with the palette address source
// clear: the screen goes blank and the palette registers can be written.
void blank_display();
// At the start of a vertical retrace, hands the palette back to the display.
void enable_display();

// VGA only: sequencer clocking mode bit 5 (screen off) set, the other bits kept.
void screen_off();
// VGA only: video refresh on through the BIOS.
void screen_on();

// Sequencer map mask: all four planes.
void select_all_planes();
// All planes of the 64K windows at A000h and B000h cleared, a word at a time.
void clear_video_memory();
// All 256 DAC colours black, through the BIOS.
void zero_dac();

// INT 10h AH=12h with BL = 31h (default palette loading during mode set) or 36h (video
// refresh): AL = 00h turns it on, 01h off.
enum class BiosSwitch : uint8_t { default_palette_loading = 0x31, video_refresh = 0x36 };
void bios_switch(BiosSwitch what, bool on);

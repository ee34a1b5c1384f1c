// Screen control shared by mode setting, palette loading and the screen restoration:
// retrace waits, blanking, screen off and on, plane selection, clearing video memory
// and blacking out the DAC. Each takes the status port from the adapter's state.
#pragma once

#include <stdint.h>

#include "base/viewer_state.h"
#include "platform/vga_registers.h"

// Input status 1 of the display that the adapter detection found.
inline vga::StatusPort status_port() { return vga::StatusPort(state().adapter.status_port); }

// Waits for the beginning of a vertical retrace: while one is in progress, then until
// the next one begins. A busy poll of input status 1 that gives up after two timer
// ticks: then the display shows no retrace that can be waited for, and the later waits
// of the run give up after one read, unless that read ends them.
void wait_retrace_start();
// Waits until a vertical retrace is in progress; returns at once when one already is.
// Bounded in the same way.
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

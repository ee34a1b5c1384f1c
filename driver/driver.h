// The program driver: the main sequence of a run.
#pragma once

#include <stdint.h>

// Entry of the viewer core, called by the start-up code with the segment of the program
// segment prefix. Never returns: every run ends through DOS function 4Ch.
extern "C" [[noreturn]] void viewer_main(uint16_t psp_segment);

// The program driver: the main sequence, the single error exit and the end of the run.
#pragma once

#include <stdint.h>

#include "driver/messages.h"

// Entry of the viewer core, called by the start-up code with the segment of the program
// segment prefix. Never returns: every run ends through DOS function 4Ch.
extern "C" [[noreturn]] void viewer_main(uint16_t psp_segment);

[[noreturn]] void error_exit(const char* text, uint16_t length);
[[noreturn]] inline void error_exit(Message m) { error_exit(m.text, m.length); }
void write_error_line(const char* text, uint16_t length);
[[noreturn]] void end_program();
void setup_work_buffer();
void release_work_buffer();

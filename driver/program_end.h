// The single error exit, the end of every run, and the work buffer of a line-coded
// picture, which the end gives back.
#pragma once

#include <stdint.h>

#include "base/message.h"

[[noreturn]] void error_exit(const char* text, uint16_t length);
[[noreturn]] inline void error_exit(Message m) { error_exit(m.text, m.length); }
void write_error_line(const char* text, uint16_t length);
[[noreturn]] void end_program();

// The program's block shrunk to the load image, then the work buffer allocated: its
// palette save area and one line of the picture's width. "Insufficient memory." when
// DOS refuses either.
void setup_work_buffer();
void release_work_buffer();

// Holding the picture until the time limit, Escape, Ctrl-C or a key, and the normal end
// of a run that showed a picture.
#pragma once

#include <stdint.h>

// Never returns: the run ends through the normal end with the exit code of the wait.
[[noreturn]] void wait_for_operator();

void hook_timer();
void install_break_handler();

// The first byte of a key as DOS returned it: returns when the key does not end the
// wait, makes the normal end itself on a match.
void match_key(uint8_t c);

// The screen given back (unless quiet), the timer vector put back, end of program.
[[noreturn]] void normal_end();

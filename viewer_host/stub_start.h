// The emulated PC's side of the stub's start-up code.
#pragma once

#include <cstdint>

namespace host {

// What the stub's start-up code checks on DOS before the program runs (viewer/loader.S),
// then the viewer core's entry: the stub as loaded must hold the check word of its own
// bytes (payload/stub_check.h), its page count must cover it, and the program's memory
// block must hold the prefix, the load image's pages and the run area. A failed check
// ends the run as the start-up code does: an empty line, the message and a line end on
// handle 2, exit code 255. On the host the program runs where it is, so there is
// nothing to unpack but the state record's initial values, which the platform binding
// (binding.h) fills in.
void stub_start(uint16_t psp);

}  // namespace host

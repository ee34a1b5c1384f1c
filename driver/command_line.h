// The command tail: "/T" seconds, "/K" key list, "/F" and "/N" refused.
#pragma once

#include <stdint.h>

// Upper-cases the tail in place, refuses "/F" and "/N", notes the first "/K" and turns
// the first "/T" into a time limit in timer ticks. May end the run through error_exit.
void parse_command_line();

// The byte at `offset` of the program segment prefix. Past the prefix (a tail that DOS
// did not end with a carriage return) it reads as the carriage return, so no scan runs
// on into the load image behind it.
uint8_t tail_byte(uint16_t offset);
// The same, with `offset` moved on by one.
inline uint8_t read_tail_byte(uint16_t& offset) { return tail_byte(offset++); }

struct TailPair {
  uint8_t first, second;
};
// The bytes at `offset` and behind it.
TailPair tail_pair(uint16_t offset);

void add_timer_digit(uint8_t digit);

// 8253 channel 0 back to its standard rate: divisor 65536, 18.2 interrupts a second.
void reset_timer_channel();

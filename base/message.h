// The viewer's messages: stored without terminators and passed with their lengths. A
// check returns one (or no_message); only the driver writes it and ends the run.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Message {
  const char* text;  // nullptr: no message (a check that passed)
  uint16_t length;
};

template <size_t N>
constexpr Message message(const char (&text)[N]) {
  return Message{text, uint16_t(N - 1)};
}

constexpr Message no_message = {nullptr, 0};

// What the DOS benchmark programs share: their figures written to handle 2 one
// "name value" pair a line, the repeat count from the command tail, buffers from DOS
// and measurements in BIOS ticks (0040:006Ch, 18.2 ticks a second).
#pragma once

#include <stdint.h>

#include "base/viewer_state.h"
#include "platform/bios_calls.h"
#include "platform/platform.h"

namespace bench {

// One output line to handle 2, built up in a small buffer.
struct OutputLine {
  char text[64];
  uint16_t length = 0;

  OutputLine& put(const char* s) {
    while (*s && length < sizeof text - 2) text[length++] = *s++;
    return *this;
  }
  OutputLine& number(uint32_t v, uint32_t base = 10) {
    char digits[12];
    uint16_t n = 0;
    do {
      const uint32_t d = v % base;
      digits[n++] = char(d < 10 ? '0' + d : 'A' + d - 10);
      v /= base;
    } while (v != 0);
    while (n > 0 && length < sizeof text - 2) text[length++] = digits[--n];
    return *this;
  }
  void end() {
    text[length++] = '\r';
    text[length++] = '\n';
    dos_write(2, text, length);
  }
};

[[noreturn]] inline void fail(const char* why) {
  OutputLine().put("error ").put(why).end();
  dos_terminate(1);
}

inline uint16_t ticks() { return far_read16(0x0040, 0x006C); }

// The first N of the command tail, in decimal; 1 when there is none.
inline uint16_t runs_from_tail(uint16_t psp) {
  const uint8_t length = far_read8(psp, 0x80);
  uint32_t n = 0;
  for (uint16_t i = 0; i < length; ++i) {
    const uint8_t c = far_read8(psp, uint16_t(0x81 + i));
    if (c >= '0' && c <= '9' && n < 10000) n = n * 10 + (c - '0');
  }
  return n == 0 ? 1 : uint16_t(n);
}

// A load image position as a normalised far pointer: segment high, offset (below 16) low.
inline uint32_t far_pointer(uint32_t position) {
  const uint16_t seg = uint16_t(state().driver.psp_segment + 0x10 + (position >> 4));
  return uint32_t(seg) << 16 | (position & 0x0F);
}

// Keeps the program's load image and gives the rest of its memory back to DOS.
inline void keep_load_image_only() {
  const ViewerState& st = state();
  if (!dos_resize_block(st.driver.psp_segment, uint16_t(st.driver.image_pages * 32 + 16)))
    fail("cannot shrink the program's memory");
}

inline uint16_t allocate(uint16_t bytes) {
  uint16_t segment;
  if (!dos_allocate(uint16_t((uint32_t(bytes) + 15) >> 4), segment))
    fail("not enough memory for the buffers");
  return segment;
}

// Ticks for `runs` passes of `pass`, started on a tick edge.
template <typename F>
uint16_t measure(uint16_t runs, F pass) {
  const uint16_t before = ticks();
  while (ticks() == before) {
  }
  const uint16_t start = ticks();
  for (uint16_t i = 0; i < runs; ++i) pass();
  return uint16_t(ticks() - start);
}

}  // namespace bench

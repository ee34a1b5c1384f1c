// The viewer stub's code segment as the DOS build made it, embedded in host programs
// by stub_image.S.
#pragma once

#include <stdint.h>

#include <span>

extern "C" const uint8_t viewer_stub_image_begin[];
extern "C" const uint8_t viewer_stub_image_end[];

inline std::span<const uint8_t> viewer_stub_image() {
  return {viewer_stub_image_begin, viewer_stub_image_end};
}

// Reading the load image at linear positions, as a 16-bit program must: through a
// segment and an offset, the segment moved on by 64K whenever the offset wraps past
// FFFFh. A reader never goes past the end of the image that the file declares.
#pragma once

#include <stdint.h>

#include "base/viewer_state.h"

// The load image begins right behind the 256-byte program segment prefix.
inline uint16_t image_segment() { return image_segment_of(state().driver.psp_segment); }

// Bytes of the program's memory block, from the prefix on: the arena header in the
// paragraph below the prefix holds its size in paragraphs at offset 3.
uint32_t program_block_bytes();

struct ImageReader {
  uint16_t seg;   // 64K segment of the load image being read
  uint16_t off;   // offset of the next byte within it
  uint32_t left;  // bytes before the end of the load image
};

// Bytes of the load image as the page count declares it (the file's pages with 511
// bytes in the last one, less the 48-byte header), but never more than the program's
// memory block holds.
uint32_t image_end();

ImageReader image_reader_at(ImageOffset position);

// The next byte, read through the source window, or false (and 0) once the reader has
// reached the end of the image. The window is selected for the byte; after a byte at
// offset FFFFh the reader moves on to the next 64K segment and the window must be
// selected again before the caller reads through it on its own.
bool read_image_byte(ImageReader& reader, uint8_t& value);

// Reading the load image at linear positions, as a 16-bit program must: through a
// segment and an offset, the segment moved on by 64K whenever the offset wraps past
// FFFFh. A reader never goes past the end of the image that the file declares.
#pragma once

#include <stdint.h>

struct ImageReader {
  uint16_t seg;   // 64K segment of the load image being read
  uint16_t off;   // offset of the next byte within it
  uint32_t left;  // bytes before the end of the load image
};

// Bytes of the load image as the page count declares it (the file's pages with 511
// bytes in the last one, less the 48-byte header), but never more than the program's
// memory block holds.
uint32_t image_end();

ImageReader image_reader_at(uint32_t position);

// The next byte, or false (and 0) once the reader has reached the end of the image.
bool read_image_byte(ImageReader& reader, uint8_t& value);

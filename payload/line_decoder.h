// Line streams: the compressed form of one scan line of a line-coded picture. A
// stream is a sequence of items, each begun by a byte b: 00h-C0h is a literal (b
// once), C1h-FFh a run (the next byte, b AND 3Fh times: 1 to 63). A stream ends with
// the item that brings its line to its length or beyond; the next line's stream
// follows at once, so the streams of a picture are read as one sequence.
#pragma once

#include <stdint.h>

#include "base/viewer_state.h"
#include "payload/image_reader.h"

// Where the next stream byte lies: a 64K segment of the load image, the offset in it,
// and how many bytes the image holds from there on.
using LineSource = ImageReader;

LineSource line_source_at(ImageOffset position);

// Decodes the next line stream into seg:off, `length` bytes (a run that passes the end
// writes up to 62 bytes more, which the caller's buffer must hold). False when the load
// image ends before the line is complete: nothing past the image is read.
bool decode_line(LineSource& src, uint16_t seg, uint16_t off, uint16_t length);

// Plane streams: the compressed form of one bit plane (or of the one plane of a
// single-plane mode). A stream is a sequence of groups, each a flag byte and up to
// eight items; bit i of the flag byte (bit 0 first) makes item i a run (a count, then a
// value written count times) or, when clear, a literal (one byte written once). There
// is no end mark: decoding ends when the plane is full.
#pragma once

#include <stdint.h>

#include "base/viewer_state.h"

// Decodes the stream that begins at load image position `start` into the segment in
// target_segment, from offset 0 on, until plane_byte_count bytes are written. Which
// planes of the screen take the bytes is the caller's choice, made before the call.
//
// A damaged stream is cut and stopped, never followed outside its bounds: a run that
// would carry the plane past plane_byte_count ends there, and a stream that reaches the
// end of the load image stops at it. The plane keeps what was decoded.
void decode_plane_stream(ImageOffset start);

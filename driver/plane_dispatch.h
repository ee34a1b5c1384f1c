// The plane dispatch: which plane streams of a planar picture are decoded, from where
// in the payload and into which destination.
#pragma once

// Decodes the picture's plane streams into the segments of plane_segments: the screen,
// or the buffers of a resident capture program. The streams lie one behind the other
// from stream_ptr on; stream k + 1 begins at the start of stream k plus its size slot.
void decode_planes();

// The packed form of the viewer stub's program: a bit-oriented LZ code that the stub's
// start-up assembly unpacks, made here with an optimal parse.
//
// One byte stream holds both the bits and the raw bytes, in the order the unpacker asks
// for them: it takes a new byte for its bit buffer (bits from the top down) whenever
// the eight bits of the last one are used up, and raw bytes whenever a token wants one.
// Numbers are interlaced gamma codes: the value 1, then for each further binary digit
// a 1 and that digit, then a 0 (1 -> "0", 2 -> "1 0 0", 5 -> "1 0 1 1 0").
//
// Tokens, with the state that decides what a bit means:
//   after a match (and at the start):  0 = literals, 1 = match at a new offset
//   after literals:                    0 = match at the last offset, 1 = match at a new offset
//   literals:          count (gamma), then that many raw bytes
//   last offset:       length (gamma)
//   new offset:        ((offset - 1) >> 8) + 1 (gamma), (offset - 1) & FFh (raw byte),
//                      length - 1 (gamma); lengths from 2
// The unpacker knows the unpacked size and stops when it has it, before the next bit.
#pragma once

#include <stdint.h>

#include <optional>
#include <span>
#include <vector>

namespace stubpack {

std::vector<uint8_t> pack(std::span<const uint8_t> data);

// The reference unpacker, step for step the stub's: the `size` bytes, or nothing when
// the stream ends early, codes a number of more than 16 bits, reaches back before the
// start, uses the last offset before there is one or writes past `size`.
std::optional<std::vector<uint8_t>> unpack(std::span<const uint8_t> packed, size_t size);

}  // namespace stubpack

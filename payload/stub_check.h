// The check that the viewer stub's start-up code makes on its own bytes before anything
// else runs (viewer/loader.S), for the stub packer that writes the check word and the
// emulated PC that makes the same check.
//
// A CRC-16 with the polynomial x^16 + x^12 + x^5 + 1 (1021h), most significant bit
// first, from FFFFh, over the whole code segment of the stub up to the last byte of its
// end marker, with the two words that are not the same in every file read as zero: the
// page count the builder writes, and the check word. The polynomial is x + 1 times one of
// period 32767, so that, unlike a sum or a rotating XOR, it sees every change of an odd
// number of bits, two changed bits less than 32767 bits (4095 bytes) apart, every changed
// run of up to 16 bits, and two different bytes exchanged at any distance in the stub;
// other changes, two that would cancel in a sum among them, pass it 1 time in 65536.
#pragma once

#include <stdint.h>

#include <span>

#include "payload/layout.h"

namespace stub_check {

// One byte into the CRC, bit by bit.
constexpr uint16_t crc16_step(uint16_t crc, uint8_t byte) {
  crc = uint16_t(crc ^ byte << 8);
  for (int bit = 0; bit < 8; ++bit) crc = uint16_t(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
  return crc;
}

constexpr uint16_t crc16_start = 0xFFFF;

constexpr bool outside_check(size_t at) {
  return (at >= layout::state_offset && at < layout::state_offset + 2) ||
         (at >= layout::check_word_offset && at < layout::check_word_offset + 2);
}

// The check word of a stub's code segment, `stub` from its first byte on: all of it is
// read, so a span shorter than the stub gives the word of a different stub.
constexpr uint16_t check_word(std::span<const uint8_t> stub) {
  uint16_t crc = crc16_start;
  for (size_t at = 0; at < stub.size(); ++at)
    crc = crc16_step(crc, outside_check(at) ? 0 : stub[at]);
  return crc;
}

// The check word the stub holds.
constexpr uint16_t stored_check_word(std::span<const uint8_t> stub) {
  return uint16_t(stub[layout::check_word_offset] | stub[layout::check_word_offset + 1] << 8);
}

}  // namespace stub_check

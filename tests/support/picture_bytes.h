// Helpers of the builder tests that look into picture files: a little-endian word at a
// file offset, and the payload bytes of given parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "builder/payload.h"

namespace builder_test {

inline uint16_t word_at(const std::vector<uint8_t>& f, size_t at) {
  return uint16_t(f[at] | f[at + 1] << 8);
}

inline std::vector<uint8_t> payload_of(const builder::PayloadParts& p) {
  return builder::assemble_payload(p);
}

}  // namespace builder_test

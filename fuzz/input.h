// How a fuzz target takes its input apart.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// The input taken apart from the front: single bytes, words, and the rest.
class InputReader {
 public:
  explicit InputReader(std::span<const uint8_t> data) : data_(data) {}
  uint8_t byte() {
    if (data_.empty()) return 0;
    const uint8_t b = data_[0];
    data_ = data_.subspan(1);
    return b;
  }
  uint16_t word() {
    const uint8_t low = byte();
    return uint16_t(low | byte() << 8);
  }
  std::span<const uint8_t> take(size_t n) {
    n = std::min(n, data_.size());
    const std::span<const uint8_t> part = data_.first(n);
    data_ = data_.subspan(n);
    return part;
  }
  std::span<const uint8_t> rest() const { return data_; }

 private:
  std::span<const uint8_t> data_;
};

}  // namespace fuzz

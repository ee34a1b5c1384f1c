// What the tests of the emulated PC's units share: a small MZ file to load, a byte
// pattern to fill it with, and short ways to call DOS and read emulated memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/regs.h"
#include "emupc/machine.h"

namespace emupc_support {

using emupc::Machine;

// A small MZ file: a 32-byte header (relocations at 1Ch, up to one entry), the image,
// and a declared length that may differ from what the file holds.
struct ExeFields {
  std::vector<uint8_t> image;
  uint16_t min_extra = 0;
  uint16_t max_extra = 0xFFFF;
  uint16_t ss = 0, sp = 0x80, cs = 0, ip = 0;
  std::vector<std::pair<uint16_t, uint16_t>> relocations;  // offset, segment
  std::optional<uint32_t> declared_image_bytes;            // default: the image's size
};

inline std::vector<uint8_t> make_exe(const ExeFields& s) {
  const uint16_t header_paragraphs = uint16_t(2 + (s.relocations.size() * 4 + 15) / 16);
  const uint32_t header = header_paragraphs * 16u;
  const uint32_t declared = header + s.declared_image_bytes.value_or(uint32_t(s.image.size()));
  std::vector<uint8_t> f(header, 0);
  auto put = [&](size_t at, uint16_t v) {
    f[at] = uint8_t(v);
    f[at + 1] = uint8_t(v >> 8);
  };
  f[0] = 'M';
  f[1] = 'Z';
  put(2, uint16_t(declared % 512));
  put(4, uint16_t((declared + 511) / 512));
  put(6, uint16_t(s.relocations.size()));
  put(8, header_paragraphs);
  put(10, s.min_extra);
  put(12, s.max_extra);
  put(14, s.ss);
  put(16, s.sp);
  put(20, s.ip);
  put(22, s.cs);
  put(24, 0x20);
  for (size_t i = 0; i < s.relocations.size(); ++i) {
    put(0x20 + 4 * i, s.relocations[i].first);
    put(0x22 + 4 * i, s.relocations[i].second);
  }
  f.insert(f.end(), s.image.begin(), s.image.end());
  return f;
}

inline std::vector<uint8_t> exe_of(std::vector<uint8_t> image) {
  ExeFields s;
  s.image = std::move(image);
  return make_exe(s);
}

inline std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 3);
  return v;
}

inline uint32_t at(uint16_t seg) { return uint32_t(seg) << 4; }

inline Regs dos_call(Machine& m, uint8_t ah, uint16_t bx = 0, uint16_t es = 0) {
  Regs r{};
  r.ah = ah;
  r.bx = bx;
  r.es = es;
  m.int_call(0x21, r);
  return r;
}

inline std::string bytes_at(const Machine& m, uint32_t linear, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += char(m.memory().read8(linear + uint32_t(i)));
  return s;
}

}  // namespace emupc_support

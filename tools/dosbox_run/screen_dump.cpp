/*
 * Turns the two dump formats into structs and says where two byte ranges differ. Each parser
 * checks the signature, works out from the header how long the file must be, and throws on any
 * other length before it copies a block, so the running offset cannot leave the span. Mode numbers
 * and register values are passed on as read; what they mean for a picture is left to the caller.
 */
#include "tools/dosbox_run/screen_dump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace dosbox {

namespace {

constexpr size_t header_bytes = 8;
constexpr uint8_t flag_vga = 0x01;
// Both formats keep this bit in byte 5. Byte 6 counts as a return code only when it is set, which
// keeps a program that returned 0 apart from no code.
constexpr uint8_t flag_program = 0x02;

std::string hex_bytes(std::span<const uint8_t> bytes) {
  std::string text;
  for (const uint8_t b : bytes) {
    char two[4];
    std::snprintf(two, sizeof two, "%02X", b);
    if (!text.empty()) text += ' ';
    text += two;
  }
  return text;
}

}  // namespace

ScreenDump parse_screen_dump(std::span<const uint8_t> bytes) {
  if (bytes.size() < header_bytes || std::memcmp(bytes.data(), "VDMP", 4) != 0)
    throw std::runtime_error("not a screen dump (no VDMP signature)");
  ScreenDump d;
  d.mode = bytes[4];
  const uint8_t flags = bytes[5];
  d.vga = (flags & flag_vga) != 0;
  if (flags & flag_program) d.program_code = bytes[6];
  // The registers and the DAC follow the planes only when the VGA flag is set: 8 + 4 * 65536 =
  // 262152 bytes without them, 262941 with the 21 + 768 more.
  const size_t expected =
      header_bytes + 4 * dump_plane_bytes + (d.vga ? dump_attribute_registers + dump_dac_bytes : 0);
  if (bytes.size() != expected)
    throw std::runtime_error("screen dump of " + std::to_string(bytes.size()) +
                             " bytes, expected " + std::to_string(expected));
  size_t at = header_bytes;
  for (auto& plane : d.planes) {
    plane.assign(bytes.begin() + long(at), bytes.begin() + long(at + dump_plane_bytes));
    at += dump_plane_bytes;
  }
  if (d.vga) {
    std::copy_n(bytes.begin() + long(at), dump_attribute_registers, d.attribute.begin());
    at += dump_attribute_registers;
    std::copy_n(bytes.begin() + long(at), dump_dac_bytes, d.dac.begin());
  }
  return d;
}

namespace {

constexpr size_t svga_header_bytes = 16;

// Size of one snapshot's memory. The count multiplies banks or plane segments and does not matter
// for text: kind V with count 2 gives 4 * 65536 * 2 = 524288 bytes.
size_t svga_memory_bytes(char kind, uint8_t count) {
  switch (kind) {
    case 'T':
      return svga_text_bytes;
    case 'V':
    case 'Q':
      return 4 * svga_window_bytes * count;
    default:
      return svga_window_bytes * count;
  }
}

}  // namespace

SvgaDump parse_svga_dump(std::span<const uint8_t> b) {
  if (b.size() < svga_header_bytes || std::memcmp(b.data(), "SDMP", 4) != 0)
    throw std::runtime_error("not a super-VGA screen dump (no SDMP signature)");
  SvgaDump d;
  d.mode_after = b[4];
  if (b[5] & flag_program) d.program_code = b[6];
  d.kind = char(b[7]);
  d.count = b[8];
  d.mode_before = b[9];
  // Words are stored low byte first: 34h 12h reads as 1234h.
  d.cursor_before = uint16_t(b[10] | b[11] << 8);
  d.cursor_after = uint16_t(b[12] | b[13] << 8);
  d.memory_map = b[14];
  d.bank_register = b[15];
  const size_t memory = svga_memory_bytes(d.kind, d.count);
  const size_t snapshot = memory + dump_attribute_registers + dump_dac_bytes;
  // A text dump holds two snapshots, so its length is 16 + 2 * (16384 + 789) = 34362 bytes.
  const size_t snapshots = d.kind == 'T' ? 2 : 1;
  if (b.size() != svga_header_bytes + snapshots * snapshot)
    throw std::runtime_error("screen dump of " + std::to_string(b.size()) + " bytes, expected " +
                             std::to_string(svga_header_bytes + snapshots * snapshot));
  size_t at = svga_header_bytes;
  // Each call moves the shared offset on by one whole snapshot, so the calls must follow the order
  // in the file: before, then after.
  auto take = [&](SvgaSnapshot& s) {
    s.memory.assign(b.begin() + long(at), b.begin() + long(at + memory));
    at += memory;
    std::copy_n(b.begin() + long(at), s.registers.attribute.size(), s.registers.attribute.begin());
    at += s.registers.attribute.size();
    std::copy_n(b.begin() + long(at), s.registers.dac.size(), s.registers.dac.begin());
    at += s.registers.dac.size();
  };
  if (d.kind == 'T') take(d.before.emplace());
  take(d.after);
  return d;
}

std::string describe_difference(std::span<const uint8_t> expected, std::span<const uint8_t> got) {
  if (expected.size() != got.size())
    return std::to_string(got.size()) + " bytes, expected " + std::to_string(expected.size());
  size_t first = expected.size(), count = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (expected[i] == got[i]) continue;
    if (count++ == 0) first = i;
  }
  if (count == 0) return "";
  // Fewer than 8 bytes are shown near the end: a first difference at 97 of 100 bytes shows 3, at
  // offset 61h.
  const size_t shown = std::min<size_t>(8, expected.size() - first);
  char offset[16];
  std::snprintf(offset, sizeof offset, "%zXh", first);
  return std::to_string(count) + " bytes differ, the first at offset " + offset + ": expected " +
         hex_bytes(expected.subspan(first, shown)) + ", got " +
         hex_bytes(got.subspan(first, shown));
}

}  // namespace dosbox

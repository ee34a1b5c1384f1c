// Screen dumps written by VGADUMP.COM (dostools/vgadump.S): the mode, the four bit
// planes of the 64K window at A000h and, on a VGA, the attribute controller registers
// and the DAC, read back from the file on the host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dosbox {

constexpr size_t dump_plane_bytes = 0x10000;     // every plane is dumped whole
constexpr size_t dump_attribute_registers = 21;  // attribute controller 00h-14h
constexpr size_t dump_dac_bytes = 768;

struct ScreenDump {
  uint8_t mode = 0;                            // BIOS video mode, byte 0040:0049
  bool vga = false;                            // attribute registers and DAC were read
  std::optional<uint8_t> program_code;         // return code of the program VGADUMP ran
  std::array<std::vector<uint8_t>, 4> planes;  // each dump_plane_bytes
  std::array<uint8_t, dump_attribute_registers> attribute{};  // VGA only
  std::array<uint8_t, dump_dac_bytes> dac{};  // VGA only: red, green, blue of 0 to 255
};

// Reads a dump file. Throws std::runtime_error saying what is wrong when the bytes are
// not one.
ScreenDump parse_screen_dump(std::span<const uint8_t> bytes);

// Where two byte ranges of the same length differ: empty when they agree, otherwise
// "N bytes differ, the first at offset X: expected .. got .." with a few bytes of each.
std::string describe_difference(std::span<const uint8_t> expected, std::span<const uint8_t> got);

}  // namespace dosbox

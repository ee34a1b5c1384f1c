// Screen dumps read back from their files on the host: VGADUMP.COM's (dostools/vgadump.S:
// the mode, the four bit planes of the 64K window at A000h and, on a VGA, the attribute
// controller registers and the DAC) and SVGADUMP.COM's (dostools/svgadump.S: a super-VGA
// screen through the chipset's banks or as planes past 64K, or the text screen before
// and after a run).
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

constexpr size_t svga_window_bytes = 0x10000;  // one bank, the window at A000h
constexpr size_t svga_text_bytes = 0x4000;     // the text window B800:0000-3FFF

struct SvgaRegisters {
  std::array<uint8_t, dump_attribute_registers> attribute{};
  std::array<uint8_t, dump_dac_bytes> dac{};
};

struct SvgaSnapshot {
  std::vector<uint8_t> memory;  // W, E, P: the banks one after another; V, Q: the planes; T: text
  SvgaRegisters registers;
};

struct SvgaDump {
  uint8_t mode_after = 0, mode_before = 0;  // as INT 10h AH=0Fh returns them
  std::optional<uint8_t> program_code;      // return code of the program SVGADUMP ran
  char kind = 0;                            // how the memory was read: W, E, P, V, Q or T
  uint8_t count = 0;                        // banks, or 64K segments of each plane
  uint16_t cursor_before = 0, cursor_after = 0;
  uint8_t memory_map = 0;  // graphics controller 06h
  uint8_t bank_register = 0;
  std::optional<SvgaSnapshot> before;  // T only
  SvgaSnapshot after;
};

// Reads an SVGADUMP file. Throws std::runtime_error saying what is wrong when the bytes
// are not one.
SvgaDump parse_svga_dump(std::span<const uint8_t> bytes);

// Where two byte ranges of the same length differ: empty when they agree, otherwise
// "N bytes differ, the first at offset X: expected .. got .." with a few bytes of each.
std::string describe_difference(std::span<const uint8_t> expected, std::span<const uint8_t> got);

}  // namespace dosbox

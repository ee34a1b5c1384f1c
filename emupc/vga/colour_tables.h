// The colours that an EGA or VGA monitor shows for the values the adapter sends it.
// Header-only and free of the rest of the emulated PC, so that host tools that turn
// captured screen memory into an image use the very same colours as the renderer.
//
// Three signals:
//
// - The EGA's 350-line modes (and mode 0Fh on a colour monitor) drive the enhanced
//   colour monitor with six lines, rgbRGB. An attribute palette register holds that
//   6-bit value directly:
//       --x- ----  r  red at 1/3 intensity
//       ---x ----  g  green at 1/3
//       ---- x---  b  blue at 1/3
//       ---- -x--  R  red at 2/3
//       ---- --x-  G  green at 2/3
//       ---- ---x  B  blue at 2/3
//   Each gun is then 0, 55h, AAh or FFh (8-bit). `kEga64` holds the 64 colours.
//
// - The EGA's 200-line modes (0Dh, 0Eh and the 200-line text modes) switch the
//   monitor into its CGA-compatible mode, which reads only four of the six lines:
//   R, G, B (bits 2/1/0) at 2/3 intensity and intensity I on the line that carries g
//   in the 350-line signal (bit 4), which adds 1/3 to every gun. Bits 3 and 5 of the
//   palette value are not seen. `kEga200Line` holds the 16 IRGB colours, indexed by
//   the 4-bit number I<<3 | RGB; `ega200_colour_index()` takes a 6-bit palette value
//   to that number.
//   Colour 6 (red + green, no intensity) is shown as brown, AAh/55h/00h, not as dark
//   yellow AAh/AAh/00h: the monitor halves the green of that one colour, as CGA-type
//   colour monitors do, and that is what a user of such a monitor saw in these modes.
//
// - A VGA sends analog levels from its DAC, whose colour registers hold 6 bits per
//   gun (0..63). `dac6_to_8()` widens a 6-bit level to 8 bits so that 0 gives 00h and
//   63 gives FFh, repeating the top bits in the low ones.
#pragma once

#include <array>
#include <cstdint>

namespace emupc {

struct Rgb8 {
  uint8_t r = 0, g = 0, b = 0;
  friend constexpr bool operator==(const Rgb8&, const Rgb8&) = default;
};

// 6-bit DAC level (0..63, upper bits ignored) to 8 bits: (v << 2) | (v >> 4).
constexpr uint8_t dac6_to_8(uint8_t v) {
  v &= 0x3F;
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

// The colour of one 6-bit rgbRGB value on the 350-line monitor (upper bits ignored).
constexpr Rgb8 ega64_colour(uint8_t value) {
  auto gun = [value](int high_bit, int low_bit) {
    return static_cast<uint8_t>(((value >> high_bit) & 1) * 0xAA + ((value >> low_bit) & 1) * 0x55);
  };
  return Rgb8{gun(2, 5), gun(1, 4), gun(0, 3)};
}

// The 4-bit IRGB number that the 200-line monitor sees for a 6-bit palette value:
// RGB from bits 2..0, intensity from bit 4.
constexpr uint8_t ega200_colour_index(uint8_t value) {
  return static_cast<uint8_t>((value & 0x07) | ((value >> 1) & 0x08));
}

// The colour of one 4-bit IRGB number (bit 3 = intensity, bits 2..0 = R, G, B) on the
// 200-line monitor, with colour 6 as brown.
constexpr Rgb8 irgb16_colour(uint8_t index) {
  index &= 0x0F;
  if (index == 6) return Rgb8{0xAA, 0x55, 0x00};
  const uint8_t add = (index & 8) ? 0x55 : 0x00;
  return Rgb8{static_cast<uint8_t>(((index >> 2) & 1) * 0xAA + add),
              static_cast<uint8_t>(((index >> 1) & 1) * 0xAA + add),
              static_cast<uint8_t>((index & 1) * 0xAA + add)};
}

constexpr std::array<Rgb8, 64> make_ega64() {
  std::array<Rgb8, 64> t{};
  for (int i = 0; i < 64; ++i) t[i] = ega64_colour(static_cast<uint8_t>(i));
  return t;
}

constexpr std::array<Rgb8, 16> make_irgb16() {
  std::array<Rgb8, 16> t{};
  for (int i = 0; i < 16; ++i) t[i] = irgb16_colour(static_cast<uint8_t>(i));
  return t;
}

// All 64 colours of the 350-line signal, indexed by the rgbRGB value.
inline constexpr std::array<Rgb8, 64> kEga64 = make_ega64();
// The 16 colours of the 200-line signal, indexed by the IRGB number.
inline constexpr std::array<Rgb8, 16> kEga200Line = make_irgb16();

// The colour that the 200-line monitor shows for a 6-bit palette value.
constexpr Rgb8 ega200_colour(uint8_t value) { return kEga200Line[ega200_colour_index(value)]; }

}  // namespace emupc

#include "emupc/bios/video_modes.h"

namespace emupc {

namespace {

constexpr uint32_t mono_text = 0xB0000;
constexpr uint32_t colour_text = 0xB8000;
constexpr uint32_t graphics = 0xA0000;

// Page lengths, pages, character heights, scan lines and colour counts as a VGA BIOS
// reports them (measured under DOSBox's VGA BIOS, which reports 1 colour for mode 07h
// where the interrupt lists give 0 for monochrome modes). Mode 13h keeps the page
// length of 2000h that those BIOSes store.
constexpr VideoMode modes[] = {
    // nr  text   mono   col row page    pg ega vga sl colours 3x8   3x9   memory
    {0x00, true, false, 40, 25, 0x0800, 8, 14, 16, 2, 16, 0x2C, 0x30, colour_text},
    {0x01, true, false, 40, 25, 0x0800, 8, 14, 16, 2, 16, 0x28, 0x30, colour_text},
    {0x02, true, false, 80, 25, 0x1000, 8, 14, 16, 2, 16, 0x2D, 0x30, colour_text},
    {0x03, true, false, 80, 25, 0x1000, 8, 14, 16, 2, 16, 0x29, 0x30, colour_text},
    {0x04, false, false, 40, 25, 0x4000, 1, 8, 8, 0, 4, 0x2A, 0x30, colour_text},
    {0x05, false, false, 40, 25, 0x4000, 1, 8, 8, 0, 4, 0x2E, 0x30, colour_text},
    {0x06, false, false, 80, 25, 0x4000, 1, 8, 8, 0, 2, 0x1E, 0x3F, colour_text},
    {0x07, true, true, 80, 25, 0x1000, 8, 14, 16, 2, 1, 0x29, 0x30, mono_text},
    {0x0D, false, false, 40, 25, 0x2000, 8, 8, 8, 0, 16, 0, 0, graphics},
    {0x0E, false, false, 80, 25, 0x4000, 4, 8, 8, 0, 16, 0, 0, graphics},
    {0x0F, false, true, 80, 25, 0x8000, 2, 14, 14, 1, 2, 0, 0, graphics},
    {0x10, false, false, 80, 25, 0x8000, 2, 14, 14, 1, 16, 0, 0, graphics},
    {0x11, false, false, 80, 30, 0xA000, 1, 16, 16, 3, 2, 0, 0, graphics},
    {0x12, false, false, 80, 30, 0xA000, 1, 16, 16, 3, 16, 0, 0, graphics},
    {0x13, false, false, 40, 25, 0x2000, 1, 8, 8, 0, 256, 0, 0, graphics},
};

}  // namespace

const VideoMode* find_video_mode(uint8_t number) {
  for (const VideoMode& m : modes)
    if (m.number == number) return &m;
  return nullptr;
}

bool adapter_has_mode(AdapterKind adapter, uint8_t number) {
  if (!find_video_mode(number)) return false;
  switch (adapter) {
    case AdapterKind::none:
      return false;
    case AdapterKind::mda:
    case AdapterKind::hercules:
      return number == 0x07;
    case AdapterKind::cga:
      return number <= 0x06;
    case AdapterKind::ega_colour:
      return number <= 0x06 || number == 0x0D || number == 0x0E || number == 0x10;
    case AdapterKind::ega_mono:
      return number == 0x07 || number == 0x0F;
    case AdapterKind::vga:
      return true;
  }
  return false;
}

}  // namespace emupc

// INT 10h AH=0Ch and 0Dh: one pixel written or read, in the graphics modes.
#include "emupc/bios/bios_data.h"
#include "emupc/bios/video_bios_parts.h"
#include "emupc/bios/video_modes.h"
#include "emupc/machine.h"
#include "emupc/vga/core.h"

namespace emupc::video_bios {

namespace {

// The BIOS computes a pixel's offset in its segment with 16-bit arithmetic: a row or
// column past the screen wraps within the 64K at A000h (or B800h), never beyond it.
uint32_t in_segment(uint32_t base, uint32_t offset) { return base + uint16_t(offset); }

// Graphics controller values: write mode 2 (each plane takes a bit of the colour), and
// the data rotate register's XOR function with no rotation.
constexpr uint8_t write_mode_2 = 0x02;
constexpr uint8_t rotate_xor = 0x18;
}  // namespace

// AH=0Ch: AL = colour (bit 7: XOR it in), BH = page, CX = column, DX = row. The
// 16-colour modes go through write mode 2 and the bit mask, as the BIOS does it, so
// the map mask in force decides which planes change; mode 13h writes the byte; the CGA
// modes change their bits in the interleaved B8000h buffer.
void write_pixel(Context& v, Regs& r) {
  Memory& mem = v.mem();
  // Pixels of a chipset's super-VGA modes, which its BIOS reaches through its banks,
  // are not modelled.
  if (v.in_svga_mode()) v.not_modelled(r);
  const VideoMode& mode = v.current_mode();
  if (mode.text) return;
  const unsigned x = r.cx, y = r.dx;
  if (v.vga && planar_graphics(mode.number)) {
    const uint32_t at =
        in_segment(0xA0000, uint32_t(r.bh) * mem.read16(bda::linear + bda::page_bytes) +
                                y * mode.columns + x / 8);
    constexpr GcIndex bit_mask{VgaGraphicsController::bit_mask_index};
    constexpr GcIndex gc_mode{VgaGraphicsController::mode_index};
    constexpr GcIndex data_rotate{VgaGraphicsController::data_rotate_index};
    v.regs.gc_write(bit_mask, uint8_t(0x80 >> (x & 7)));
    v.regs.gc_write(gc_mode, write_mode_2);
    v.regs.gc_write(data_rotate, (r.al & 0x80) ? rotate_xor : 0x00);
    mem.read8(at);  // fills the latches
    mem.write8(at, r.al);
    v.regs.gc_write(data_rotate, 0x00);
    v.regs.gc_write(gc_mode, 0x00);
    v.regs.gc_write(bit_mask, 0xFF);
    return;
  }
  if (mode.number == 0x13) {
    const uint32_t at = in_segment(0xA0000, y * 320 + x);
    mem.write8(at, (r.al & 0x80) ? uint8_t(mem.read8(at) ^ r.al) : r.al);
    return;
  }
  if (mode.number >= 0x04 && mode.number <= 0x06) {
    const bool two_bits = mode.number != 0x06;
    const uint32_t at =
        in_segment(0xB8000, (y & 1) * 0x2000 + (y >> 1) * 80 + (two_bits ? x / 4 : x / 8));
    const unsigned shift = two_bits ? 6 - 2 * (x & 3) : 7 - (x & 7);
    const uint8_t bits = uint8_t((two_bits ? 0x03 : 0x01) << shift);
    const uint8_t value = uint8_t((r.al << shift) & bits);
    const uint8_t old = mem.read8(at);
    mem.write8(at, (r.al & 0x80) ? uint8_t(old ^ value) : uint8_t((old & ~bits) | value));
    return;
  }
  v.not_modelled(r);
}

// AH=0Dh: AL = colour of the pixel at column CX, row DX of page BH.
void read_pixel(Context& v, Regs& r) {
  Memory& mem = v.mem();
  // Pixels of a chipset's super-VGA modes, which its BIOS reaches through its banks,
  // are not modelled.
  if (v.in_svga_mode()) v.not_modelled(r);
  const VideoMode& mode = v.current_mode();
  if (mode.text) return;
  const unsigned x = r.cx, y = r.dx;
  if (v.vga && planar_graphics(mode.number)) {
    const uint32_t at = uint16_t(uint32_t(r.bh) * mem.read16(bda::linear + bda::page_bytes) +
                                 y * mode.columns + x / 8);
    uint8_t colour = 0;
    for (unsigned p = 0; p < 4; ++p)
      if (v.vga->memory().peek(p, at) & (0x80 >> (x & 7))) colour |= uint8_t(1 << p);
    r.al = colour;
    return;
  }
  if (mode.number == 0x13) {
    r.al = mem.read8(in_segment(0xA0000, y * 320 + x));
    return;
  }
  if (mode.number >= 0x04 && mode.number <= 0x06) {
    const bool two_bits = mode.number != 0x06;
    const uint32_t at =
        in_segment(0xB8000, (y & 1) * 0x2000 + (y >> 1) * 80 + (two_bits ? x / 4 : x / 8));
    const unsigned shift = two_bits ? 6 - 2 * (x & 3) : 7 - (x & 7);
    r.al = uint8_t((mem.read8(at) >> shift) & (two_bits ? 0x03 : 0x01));
    return;
  }
  v.not_modelled(r);
}

}  // namespace emupc::video_bios

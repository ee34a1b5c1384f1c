// INT 10h AH=10h, by AL: the attribute controller's palette and the VGA's DAC. The EGA
// BIOS has the attribute functions 00h-03h; the VGA BIOS adds reading them back and
// the DAC. Attribute writes leave the display on (palette address source set) when
// they are done.
#include "emupc/bios/video_bios_parts.h"
#include "emupc/machine.h"
#include "emupc/vga/core.h"

namespace emupc::video_bios {

namespace {

constexpr AttrIndex mode_control{VgaAttributeController::mode_control_index};
constexpr AttrIndex overscan{VgaAttributeController::overscan_index};
constexpr AttrIndex colour_select{VgaAttributeController::colour_select_index};
constexpr uint8_t last_attribute = VgaAttributeController::colour_select_index;
// Mode control bits the functions change.
constexpr uint8_t mode_blink = 0x08;
constexpr uint8_t mode_palette_bits_54_select = 0x80;

uint8_t far_byte(Context& v, const Regs& r, unsigned i) {
  return v.mem().read8(Memory::linear(r.es, uint16_t(r.dx + i)));
}
void set_far_byte(Context& v, const Regs& r, unsigned i, uint8_t value) {
  v.mem().write8(Memory::linear(r.es, uint16_t(r.dx + i)), value);
}

// AL=00h: palette register BL := BH.
void set_palette_register(Context& v, Regs& r) {
  if (r.bl <= last_attribute) v.regs.attr_write(AttrIndex{r.bl}, r.bh);
  v.regs.attr_display_on();
}

// AL=01h: overscan := BH.
void set_overscan(Context& v, Regs& r) {
  v.regs.attr_write(overscan, r.bh);
  v.regs.attr_display_on();
}

// AL=02h: the 16 palette registers and overscan from ES:DX.
void set_all_palette(Context& v, Regs& r) {
  for (uint8_t i = 0; i < 16; ++i) v.regs.attr_write(AttrIndex{i}, far_byte(v, r, i));
  v.regs.attr_write(overscan, far_byte(v, r, 16));
  v.regs.attr_display_on();
}

// AL=03h: BL = 0 intensity, 1 blink.
void toggle_blink(Context& v, Regs& r) {
  const uint8_t mode = v.vga->attribute().mode_control();
  v.regs.attr_write(mode_control, r.bl ? uint8_t(mode | mode_blink) : uint8_t(mode & ~mode_blink));
  v.regs.attr_display_on();
}

// AL=07h: BH := palette register BL.
void read_palette_register(Context& v, Regs& r) {
  r.bh = v.regs.attr_read(AttrIndex{uint8_t(r.bl & 0x1F)});
}

// AL=08h: BH := overscan.
void read_overscan(Context& v, Regs& r) { r.bh = v.regs.attr_read(overscan); }

// AL=09h: the 16 palette registers and overscan to ES:DX.
void read_all_palette(Context& v, Regs& r) {
  for (uint8_t i = 0; i < 16; ++i) set_far_byte(v, r, i, v.regs.attr_read(AttrIndex{i}));
  set_far_byte(v, r, 16, v.regs.attr_read(overscan));
}

// AL=10h: DAC colour BX := DH, CH, CL.
void set_dac_colour(Context& v, Regs& r) {
  v.regs.dac_start_write(r.bl);
  v.regs.dac_colour_write(DacColour{r.dh, r.ch, r.cl});
}

// AL=12h: CX DAC colours from BX on, from ES:DX.
void set_dac_block(Context& v, Regs& r) {
  v.regs.dac_start_write(r.bl);
  for (unsigned i = 0; i < 3u * r.cx; ++i) v.regs.dac_data_write(far_byte(v, r, i));
}

// AL=13h: colour pages. BL = 0 selects the paging (BH), BL = 1 the page (BH).
void select_colour_page(Context& v, Regs& r) {
  const uint8_t mode = v.vga->attribute().mode_control();
  if (r.bl == 0) {
    v.regs.attr_write(mode_control, r.bh ? uint8_t(mode | mode_palette_bits_54_select)
                                         : uint8_t(mode & ~mode_palette_bits_54_select));
  } else {
    v.regs.attr_write(colour_select, (mode & mode_palette_bits_54_select)
                                         ? uint8_t(r.bh & 0x0F)
                                         : uint8_t((r.bh & 3) << 2));
  }
  v.regs.attr_display_on();
}

// AL=15h: DAC colour BX -> DH, CH, CL.
void read_dac_colour(Context& v, Regs& r) {
  v.regs.dac_start_read(r.bl);
  r.dh = v.regs.dac_data_read();
  r.ch = v.regs.dac_data_read();
  r.cl = v.regs.dac_data_read();
}

// AL=17h: CX DAC colours from BX on, to ES:DX.
void read_dac_block(Context& v, Regs& r) {
  v.regs.dac_start_read(r.bl);
  for (unsigned i = 0; i < 3u * r.cx; ++i) set_far_byte(v, r, i, v.regs.dac_data_read());
}

// AL=18h and 19h: the pixel mask, BL.
void set_pixel_mask(Context& v, Regs& r) { v.regs.dac_mask_write(r.bl); }
void read_pixel_mask(Context& v, Regs& r) { r.bl = v.regs.dac_mask_read(); }

// AL=1Ah: BL = the paging (0: four of 64, 1: sixteen of 16), BH = the current page.
void read_colour_page(Context& v, Regs& r) {
  const uint8_t mode = v.vga->attribute().mode_control();
  const uint8_t select = v.vga->attribute().colour_select();
  r.bl = (mode & mode_palette_bits_54_select) ? 1 : 0;
  r.bh = (mode & mode_palette_bits_54_select) ? select : uint8_t(select >> 2);
}

// AL=1Bh: grey-scale summing of CX colours from BX on.
void sum_to_grey(Context& v, Regs& r) {
  for (unsigned i = 0; i < r.cx; ++i) {
    const uint8_t index = uint8_t(r.bx + i);
    v.regs.dac_start_write(index);
    v.regs.dac_colour_write(grey_of(v.vga->dac().colour(index)));
  }
}

}  // namespace

void palette_functions(Context& v, Regs& r) {
  if (r.al > 0x03 && !v.vga_bios) return;
  switch (r.al) {
    case 0x00:
      return set_palette_register(v, r);
    case 0x01:
      return set_overscan(v, r);
    case 0x02:
      return set_all_palette(v, r);
    case 0x03:
      return toggle_blink(v, r);
    case 0x07:
      return read_palette_register(v, r);
    case 0x08:
      return read_overscan(v, r);
    case 0x09:
      return read_all_palette(v, r);
    case 0x10:
      return set_dac_colour(v, r);
    case 0x12:
      return set_dac_block(v, r);
    case 0x13:
      return select_colour_page(v, r);
    case 0x15:
      return read_dac_colour(v, r);
    case 0x17:
      return read_dac_block(v, r);
    case 0x18:
      return set_pixel_mask(v, r);
    case 0x19:
      return read_pixel_mask(v, r);
    case 0x1A:
      return read_colour_page(v, r);
    case 0x1B:
      return sum_to_grey(v, r);
    default:
      return;
  }
}

}  // namespace emupc::video_bios

// INT 10h functions that report and configure: the video state (0Fh), the ROM text fonts
// (1111h, 1112h, 1114h) and the font information (1130h), the alternate select switches (12h), the
// display combination (1Ah) and the VGA's functionality and state table (1Bh).
#include "emupc/bios/bios_data.h"
#include "emupc/bios/video_bios.h"
#include "emupc/bios/video_bios_parts.h"
#include "emupc/bios/video_modes.h"
#include "emupc/machine.h"
#include "emupc/vga/core.h"
#include "emupc/vga/sequencer.h"

namespace emupc::video_bios {

namespace {

constexpr uint8_t screen_off = 0x20;  // sequencer clocking mode bit 5
constexpr uint32_t rom_linear = uint32_t(VideoBios::rom_segment) << 4;

// AX=1130h: CX = character height, DL = rows - 1, ES:BP = the font that BH selects.
void font_information(Context& v, Regs& r) {
  const Memory& mem = v.mem();
  r.cx = mem.read16(bda::linear + bda::char_height);
  r.dl = mem.read8(bda::linear + bda::rows_minus_1);
  FarPtr font{};
  switch (r.bh) {
    case 0:
      font = v.m.vector(0x1F);
      break;
    case 1:
      font = v.m.vector(0x43);
      break;
    case 2:
      font = FarPtr{VideoBios::font_8x14, VideoBios::rom_segment};
      break;
    case 3:
      font = FarPtr{VideoBios::font_8x8, VideoBios::rom_segment};
      break;
    case 4:
      font = FarPtr{VideoBios::font_8x8_upper, VideoBios::rom_segment};
      break;
    case 5:
      font = FarPtr{VideoBios::alternate_9x14, VideoBios::rom_segment};
      break;
    case 6:
      if (!v.vga_bios) return;
      font = FarPtr{VideoBios::font_8x16, VideoBios::rom_segment};
      break;
    case 7:
      if (!v.vga_bios) return;
      font = FarPtr{VideoBios::alternate_9x16, VideoBios::rom_segment};
      break;
    default:
      return;
  }
  r.es = font.seg;
  r.bp = font.off;
}

// AX=1111h, 1112h, 1114h in a text mode: the ROM font of that height into font block BL
// of plane 2, and the screen laid out anew for it: the CRTC's maximum scan line, and in
// the data area the character height, the rows that the mode's scan lines now hold (50
// of 8x8 on a VGA's 400, 43 on an EGA's 350). The page length and the cursor shape are
// left as they were.
void load_rom_font(Context& v, uint8_t block, unsigned height) {
  if (!v.vga || !v.current_mode().text) return;
  // Block n: 16K steps for blocks 0-3, 8K into them for blocks 4-7 (the VGA's).
  const uint32_t first = (block & 3u) * 0x4000u + (block & 4u ? 0x2000u : 0u);
  const uint16_t font = font_of_height(height);
  for (unsigned ch = 0; ch < 256; ++ch)
    for (unsigned line = 0; line < 32; ++line)
      v.vga->memory().poke(
          2, first + ch * 32 + line,
          line < height ? v.mem().read8(rom_linear + font + ch * height + line) : 0);

  constexpr uint8_t max_scan_line = 0x09;
  constexpr uint8_t scan_line_bits = 0x1F;  // the rest: line compare and doubling bits
  const uint8_t old_max = v.vga->crtc().peek(max_scan_line);
  v.regs.crtc_write(CrtcIndex{max_scan_line}, uint8_t((old_max & ~scan_line_bits) | (height - 1)));
  const unsigned scan_lines = (v.bda8(bda::rows_minus_1) + 1u) * v.bda16(bda::char_height);
  const unsigned rows = scan_lines / height;
  v.set_bda8(bda::rows_minus_1, uint8_t(rows - 1));
  v.set_bda16(bda::char_height, uint16_t(height));
}

}  // namespace

// AH=0Fh: AL = mode, AH = columns, BH = active page. An EGA or VGA BIOS returns bit 7
// of the mode as the last mode set had it, from 0040:0087.
void video_state(Context& v, Regs& r) {
  const Memory& mem = v.mem();
  uint8_t mode = mem.read8(bda::linear + bda::video_mode);
  if (v.ega_bios) mode |= mem.read8(bda::linear + bda::ega_info) & bda::info_keep_memory;
  r.al = mode;
  r.ah = mem.read8(bda::linear + bda::columns);
  r.bh = mem.read8(bda::linear + bda::active_page);
}

// AH=12h, by BL. 10h (adapter information) and 20h (print screen routine) are the
// EGA's; the VGA adds the switches 31h-36h, which answer AL = 12h.
void alternate_select(Context& v, Regs& r) {
  Memory& mem = v.mem();
  auto flag = [&](uint16_t at, uint8_t bit, bool set) {
    const uint8_t old = mem.read8(bda::linear + at);
    mem.write8(bda::linear + at, set ? uint8_t(old | bit) : uint8_t(old & ~bit));
  };
  switch (r.bl) {
    case 0x10:
      r.bh = v.regs.crtc_port() == vga_port::mono_crtc ? 1 : 0;
      r.bl = memory_code(v.m.config().video_memory_kb);
      r.ch = 0x00;  // feature connector inputs
      r.cl = mem.read8(bda::linear + bda::ega_switches) & 0x0F;
      return;
    case 0x20:
      return;
    default:
      break;
  }
  if (!v.vga_bios) return;
  switch (r.bl) {
    case 0x31:  // default palette loading on mode sets: AL = 0 on, 1 off
      if (r.al > 1) return;
      flag(bda::vga_flags, vga_flags_no_default_palette, r.al == 1);
      break;
    case 0x33:  // grey-scale summing: AL = 0 on, 1 off
      if (r.al > 1) return;
      flag(bda::vga_flags, vga_flags_grey_summing, r.al == 0);
      break;
    case 0x34:  // cursor emulation: AL = 0 on, 1 off
      if (r.al > 1) return;
      flag(bda::ega_info, info_no_cursor_emulation, r.al == 1);
      break;
    case 0x36:  // video refresh: AL = 0 on, 1 off (sequencer clocking mode bit 5)
      if (r.al > 1) return;
      v.regs.seq_mask(SeqIndex{VgaSequencer::clocking_mode}, screen_off, r.al ? screen_off : 0);
      break;
    case 0x30:
    case 0x32:
    case 0x35:
      v.not_modelled(r);
    default:
      return;
  }
  r.al = 0x12;
}

// AH=1Ah: AL = 00h reads the display combination (BL = active, BH = alternate), 01h
// sets it; both answer AL = 1Ah. The VGA drives an analogue colour display: code 08h.
void display_combination(Context&, Regs& r) {
  if (r.al == 0x00) {
    r.bx = 0x0008;
  } else if (r.al != 0x01) {
    return;
  }
  r.al = 0x1A;
}

// AX=1B00h: the 64-byte functionality/state table at ES:DI; AL = 1Bh.
void functionality_state(Context& v, Regs& r) {
  Memory& mem = v.mem();
  const VideoMode& mode = v.current_mode();
  uint8_t t[64] = {};
  auto put16 = [&](unsigned at, uint16_t word) {
    t[at] = uint8_t(word);
    t[at + 1] = uint8_t(word >> 8);
  };
  auto bda8 = [&](uint16_t at) { return mem.read8(bda::linear + at); };
  auto bda16 = [&](uint16_t at) { return mem.read16(bda::linear + at); };
  put16(0x00, VideoBios::static_functionality);
  put16(0x02, VideoBios::rom_segment);
  t[0x04] = bda8(bda::video_mode);
  put16(0x05, bda16(bda::columns));
  put16(0x07, bda16(bda::page_bytes));
  put16(0x09, bda16(bda::page_start));
  for (unsigned i = 0; i < 16; ++i) t[0x0B + i] = bda8(uint16_t(bda::cursor_pos + i));
  t[0x1B] = bda8(bda::cursor_shape);      // end line
  t[0x1C] = bda8(bda::cursor_shape + 1);  // start line
  t[0x1D] = bda8(bda::active_page);
  put16(0x1E, bda16(bda::crtc_port));
  t[0x20] = bda8(bda::mode_control);
  t[0x21] = bda8(bda::colour_select);
  t[0x22] = uint8_t(bda8(bda::rows_minus_1) + 1);
  put16(0x23, bda16(bda::char_height));
  t[0x25] = 0x08;  // active display: VGA with analogue colour display
  t[0x26] = 0x00;  // no second display
  put16(0x27, mode.colours);
  t[0x29] = mode.pages;
  t[0x2A] = mode.scan_lines;
  // Bit 0: all modes on all displays; 1: grey summing; 3: default palette loading off;
  // 4: cursor emulation; 5: blinking in text modes.
  uint8_t state = 0x01;
  if (bda8(bda::vga_flags) & vga_flags_grey_summing) state |= 0x02;
  if (bda8(bda::vga_flags) & vga_flags_no_default_palette) state |= 0x08;
  if (!(bda8(bda::ega_info) & info_no_cursor_emulation)) state |= 0x10;
  if (mode.text) state |= 0x20;
  t[0x2D] = state;
  t[0x31] = 0x03;  // 256K of video memory
  mem.far_write(r.es, r.di, t);
  r.al = 0x1B;
}

// AH=11h: of the character generator functions only AL=30h, the font information.
void font_functions(Context& v, Regs& r) {
  switch (r.al) {
    case 0x11:
      return load_rom_font(v, r.bl, 14);
    case 0x12:
      return load_rom_font(v, r.bl, 8);
    case 0x14:
      if (v.vga_bios) return load_rom_font(v, r.bl, 16);
      return;
    case 0x30:
      return font_information(v, r);
    default:
      v.not_modelled(r);
  }
}

}  // namespace emupc::video_bios

#include "emupc/video_bios.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "emupc/bios_data.h"
#include "emupc/errors.h"
#include "emupc/machine.h"
#include "emupc/video_modes.h"

namespace emupc {

namespace {

constexpr uint32_t rom_linear = uint32_t(VideoBios::rom_segment) << 4;

bool monochrome_adapter(AdapterKind a) {
  return a == AdapterKind::mda || a == AdapterKind::hercules || a == AdapterKind::ega_mono;
}

// The mode the power-on self test sets before DOS starts.
uint8_t boot_mode(AdapterKind a) { return monochrome_adapter(a) ? 0x07 : 0x03; }

// The window of screen memory that a mode decodes; the rest of A0000h-BFFFFh is not
// there until a mode maps it. Planar EGA/VGA memory is not modelled yet: a graphics
// window is plain RAM.
struct Window {
  uint32_t first, end;
};
Window screen_window(AdapterKind a, const VideoMode& mode) {
  switch (a) {
    case AdapterKind::none:
      return {0, 0};
    case AdapterKind::mda:
      return {0xB0000, 0xB1000};
    case AdapterKind::hercules:
      return {0xB0000, 0xC0000};
    case AdapterKind::cga:
      return {0xB8000, 0xBC000};
    default:
      break;
  }
  if (mode.memory_linear == 0xA0000) return {0xA0000, 0xB0000};
  return {mode.memory_linear, mode.memory_linear + 0x8000};
}

}  // namespace

VideoBios::VideoBios(Machine& machine)
    : m_(machine),
      ega_bios_(has_ega_bios(machine.config().adapter)),
      vga_bios_(machine.config().adapter == AdapterKind::vga) {
  const MachineConfig& c = m_.config();
  Memory& mem = m_.memory();

  m_.set_vector(0x10, m_.rom().add("video BIOS", [this](Regs& r) { int10(r); }));

  // Equipment word bits 4-5: 11 = 80x25 monochrome, 10 = 80x25 colour, 00 = EGA/VGA or
  // nothing (EGA and VGA BIOSes put the display's own value there, as DOSBox's does).
  uint16_t equipment = 0;
  if (c.adapter != AdapterKind::none) equipment = monochrome_adapter(c.adapter) ? 0x30 : 0x20;
  mem.write16(bda::linear + bda::equipment, equipment);
  mem.write16(bda::linear + bda::memory_kb, c.memory_kb);

  if (ega_bios_) install_rom();
  if (c.adapter == AdapterKind::none) return;

  const uint8_t start = start_mode_of(c);
  if (!adapter_has_mode(c.adapter, start & 0x7F))
    throw std::invalid_argument(std::string("start mode not available on ") +
                                adapter_name(c.adapter));
  if ((start & 0x80) && !ega_bios_)
    throw std::invalid_argument("only an EGA or VGA BIOS keeps bit 7 of a mode set");

  set_mode_state(boot_mode(c.adapter));
  if (start != boot_mode(c.adapter)) set_mode_state(start);

  const VideoMode& mode = current_mode();
  if (c.cursor_row >= mode.rows || c.cursor_column >= mode.columns)
    throw std::invalid_argument("cursor position outside the screen");
  mem.write16(bda::linear + bda::cursor_pos, uint16_t(c.cursor_row << 8 | c.cursor_column));
  if (c.cursor_shape) mem.write16(bda::linear + bda::cursor_shape, *c.cursor_shape);
  fill_text_screen();
}

// 32K of ROM: the 55h AAh signature and size, the entry (a far return: the emulation
// runs no option-ROM code), the word at 40h, the font tables at the places interrupt
// 1Fh, 43h and function 1130h point to, the VGA's static functionality table, and the
// checksum byte that makes the ROM sum to 0. Glyph bitmaps are not modelled: the font
// tables read as zero. The two alternate (9-dot) tables are empty, a lone 00h.
void VideoBios::install_rom() {
  Memory& mem = m_.memory();
  mem.set_area(rom_linear, rom_linear + rom_bytes, Memory::Area::rom);
  for (uint32_t i = 0; i < rom_bytes; ++i) mem.burn8(rom_linear + i, 0);
  mem.burn8(rom_linear + 0, 0x55);
  mem.burn8(rom_linear + 1, 0xAA);
  mem.burn8(rom_linear + 2, uint8_t(rom_bytes / 512));
  mem.burn8(rom_linear + 3, 0xCB);
  if (vga_bios_) {
    const uint8_t ibm[] = {'I', 'B', 'M'};
    mem.burn(rom_linear + 0x1E, ibm);
    // Modes 00h-07h, 0Dh-0Fh and 10h-13h; 200, 350 and 400 scan lines in text modes;
    // 8 character blocks, 2 of them active at once.
    const uint8_t table[16] = {0xFF, 0xE0, 0x0F, 0, 0, 0, 0, 0x07, 0x08, 0x02};
    mem.burn(rom_linear + static_functionality, table);
  }
  mem.burn16(rom_linear + 0x40, m_.config().video_rom_word_40h);
  uint8_t sum = 0;
  for (uint32_t i = 0; i + 1 < rom_bytes; ++i) sum = uint8_t(sum + mem.read8(rom_linear + i));
  mem.burn8(rom_linear + rom_bytes - 1, uint8_t(-sum));

  m_.set_vector(0x1F, FarPtr{font_8x8_upper, rom_segment});
}

const VideoMode& VideoBios::current_mode() const {
  const VideoMode* mode = find_video_mode(m_.memory().read8(bda::linear + bda::video_mode));
  if (!mode) throw EmulationError("the BIOS data area holds an unknown video mode");
  return *mode;
}

// What a mode set leaves in the BIOS data area. The screen memory itself is not
// modelled here beyond the text window that the mode maps.
void VideoBios::set_mode_state(uint8_t mode_with_flags) {
  Memory& mem = m_.memory();
  const AdapterKind adapter = m_.config().adapter;
  const uint8_t number = mode_with_flags & 0x7F;
  const VideoMode& mode = *find_video_mode(number);
  auto set8 = [&](uint16_t at, uint8_t v) { mem.write8(bda::linear + at, v); };
  auto set16 = [&](uint16_t at, uint16_t v) { mem.write16(bda::linear + at, v); };

  set8(bda::video_mode, number);
  set16(bda::columns, mode.columns);
  set16(bda::page_bytes, mode.page_bytes);
  set16(bda::page_start, 0);
  for (uint16_t page = 0; page < 8; ++page) set16(uint16_t(bda::cursor_pos + 2 * page), 0);
  set16(bda::cursor_shape, number == 0x07 ? 0x0B0C : 0x0607);
  set8(bda::active_page, 0);
  set16(bda::crtc_port, mode.monochrome ? 0x3B4 : 0x3D4);
  // The CGA register copies belong to modes 00h-07h; EGA and VGA modes leave them. The
  // monochrome cards keep no colour select value (00h, as DOSBox's Hercules BIOS).
  if (mode.cga_mode_control) {
    set8(bda::mode_control, mode.cga_mode_control);
    set8(bda::colour_select, monochrome_adapter(adapter) ? 0x00 : mode.cga_colour_select);
  }

  if (ega_bios_) {
    set8(bda::rows_minus_1, uint8_t(mode.rows - 1));
    set16(bda::char_height, vga_bios_ ? mode.vga_char_height : mode.ega_char_height);
    uint8_t info = bda::info_memory_256k;
    if (adapter == AdapterKind::ega_mono) info |= bda::info_mono_display;
    if (mode_with_flags & 0x80) info |= bda::info_keep_memory;
    set8(bda::ega_info, info);
    // Switch settings: 9 = enhanced colour display primary, B = monochrome primary.
    set8(bda::ega_switches, adapter == AdapterKind::ega_mono ? 0x0B : 0x09);
    if (vga_bios_) {
      set8(bda::vga_flags, 0x51);      // VGA active, display switching, 400-line text
      set8(bda::vga_dcc_index, 0x0B);  // display combination table entry
    }
    const uint16_t height = vga_bios_ ? mode.vga_char_height : mode.ega_char_height;
    const uint16_t font = height == 16 ? font_8x16 : height == 14 ? font_8x14 : font_8x8;
    m_.set_vector(0x43, FarPtr{font, rom_segment});
  }

  // The mode maps its window of screen memory and clears it: blanks in attribute 07h
  // for text, zero for graphics. The rest of A0000h-BFFFFh reads as nothing.
  mem.set_area(0xA0000, 0xC0000, Memory::Area::absent);
  const Window w = screen_window(adapter, mode);
  if (w.end <= w.first) return;
  mem.set_area(w.first, w.end, Memory::Area::ram);
  for (uint32_t a = w.first; a < w.end; a += 2) mem.write16(a, mode.text ? 0x0720 : 0x0000);
}

// The operator's lines on page 0, every cell of the page in the screen attribute.
void VideoBios::fill_text_screen() {
  const MachineConfig& c = m_.config();
  const VideoMode& mode = current_mode();
  if (!mode.text) return;
  Memory& mem = m_.memory();
  if (c.screen_lines.size() > mode.rows) throw std::invalid_argument("more lines than rows");
  for (unsigned row = 0; row < mode.rows; ++row) {
    const std::string line = row < c.screen_lines.size() ? c.screen_lines[row] : std::string();
    if (line.size() > mode.columns) throw std::invalid_argument("a line wider than the screen");
    for (unsigned col = 0; col < mode.columns; ++col) {
      const uint8_t ch = col < line.size() ? uint8_t(line[col]) : uint8_t(' ');
      mem.write16(mode.memory_linear + 2 * (row * mode.columns + col),
                  uint16_t(c.screen_attribute << 8 | ch));
    }
  }
}

void VideoBios::int10(Regs& r) {
  switch (r.ah) {
    case 0x03:
      return read_cursor(r);
    case 0x08:
      return read_character(r);
    case 0x0F:
      return video_state(r);
    case 0x11:
      if (!ega_bios_) return;
      if (r.al == 0x30) return font_information(r);
      break;
    case 0x1B:
      if (!vga_bios_) return;
      return functionality_state(r);
    default:
      break;
  }
  const bool system = r.ah <= 0x0F || r.ah == 0x13;
  const bool ega = ega_bios_ && r.ah >= 0x10 && r.ah <= 0x12;
  const bool vga = vga_bios_ && (r.ah == 0x1A || r.ah == 0x1C);
  if (!system && !ega && !vga) return;  // unknown to this BIOS: nothing changes
  char text[96];
  std::snprintf(text, sizeof text, "INT 10h AX=%04Xh: a video BIOS function not modelled yet",
                r.ax);
  throw EmulationError(text);
}

// AH=03h: CX = cursor shape, DX = cursor position of page BH (row in DH).
void VideoBios::read_cursor(Regs& r) {
  const Memory& mem = m_.memory();
  r.cx = mem.read16(bda::linear + bda::cursor_shape);
  r.dx = mem.read16(bda::linear + bda::cursor_pos + 2u * r.bh);
}

// AH=08h: AL = character, AH = attribute at the cursor of page BH.
void VideoBios::read_character(Regs& r) {
  const Memory& mem = m_.memory();
  const VideoMode& mode = current_mode();
  if (!mode.text)
    throw EmulationError("INT 10h AH=08h in a graphics mode (matching glyphs) is not modelled");
  const uint16_t pos = mem.read16(bda::linear + bda::cursor_pos + 2u * r.bh);
  const uint32_t row = pos >> 8, col = pos & 0xFF;
  const uint32_t page = uint32_t(r.bh) * mem.read16(bda::linear + bda::page_bytes);
  const uint32_t columns = mem.read16(bda::linear + bda::columns);
  r.ax = mem.read16(mode.memory_linear + page + 2 * (row * columns + col));
}

// AH=0Fh: AL = mode, AH = columns, BH = active page. An EGA or VGA BIOS returns bit 7
// of the mode as the last mode set had it, from 0040:0087.
void VideoBios::video_state(Regs& r) {
  const Memory& mem = m_.memory();
  uint8_t mode = mem.read8(bda::linear + bda::video_mode);
  if (ega_bios_) mode |= mem.read8(bda::linear + bda::ega_info) & bda::info_keep_memory;
  r.al = mode;
  r.ah = mem.read8(bda::linear + bda::columns);
  r.bh = mem.read8(bda::linear + bda::active_page);
}

// AX=1130h: CX = character height, DL = rows - 1, ES:BP = the font that BH selects.
void VideoBios::font_information(Regs& r) {
  const Memory& mem = m_.memory();
  r.cx = mem.read16(bda::linear + bda::char_height);
  r.dl = mem.read8(bda::linear + bda::rows_minus_1);
  FarPtr font{};
  switch (r.bh) {
    case 0:
      font = m_.vector(0x1F);
      break;
    case 1:
      font = m_.vector(0x43);
      break;
    case 2:
      font = FarPtr{font_8x14, rom_segment};
      break;
    case 3:
      font = FarPtr{font_8x8, rom_segment};
      break;
    case 4:
      font = FarPtr{font_8x8_upper, rom_segment};
      break;
    case 5:
      font = FarPtr{alternate_9x14, rom_segment};
      break;
    case 6:
      if (!vga_bios_) return;
      font = FarPtr{font_8x16, rom_segment};
      break;
    case 7:
      if (!vga_bios_) return;
      font = FarPtr{alternate_9x16, rom_segment};
      break;
    default:
      return;
  }
  r.es = font.seg;
  r.bp = font.off;
}

// AX=1B00h: the 64-byte functionality/state table at ES:DI; AL = 1Bh.
void VideoBios::functionality_state(Regs& r) {
  Memory& mem = m_.memory();
  const VideoMode& mode = current_mode();
  uint8_t t[64] = {};
  auto put16 = [&](unsigned at, uint16_t v) {
    t[at] = uint8_t(v);
    t[at + 1] = uint8_t(v >> 8);
  };
  auto bda8 = [&](uint16_t at) { return mem.read8(bda::linear + at); };
  auto bda16 = [&](uint16_t at) { return mem.read16(bda::linear + at); };
  put16(0x00, static_functionality);
  put16(0x02, rom_segment);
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
  t[0x2D] = mode.text ? 0x21 : 0x01;  // all modes on all displays; blinking in text
  t[0x31] = 0x03;                     // 256K of video memory
  mem.far_write(r.es, r.di, t);
  r.al = 0x1B;
}

}  // namespace emupc

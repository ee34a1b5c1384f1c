#include "emupc/video_bios.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "emupc/bios_data.h"
#include "emupc/errors.h"
#include "emupc/machine.h"
#include "emupc/vga_bios_tables.h"
#include "emupc/vga_core.h"
#include "emupc/video_modes.h"

namespace emupc {

namespace {

constexpr uint32_t rom_linear = uint32_t(VideoBios::rom_segment) << 4;

bool monochrome_adapter(AdapterKind a) {
  return a == AdapterKind::mda || a == AdapterKind::hercules || a == AdapterKind::ega_mono;
}

// The mode the power-on self test sets before DOS starts.
uint8_t boot_mode(AdapterKind a) { return monochrome_adapter(a) ? 0x07 : 0x03; }

// The window of screen memory that a system-BIOS card decodes; the rest of
// A0000h-BFFFFh is not there.
struct Window {
  uint32_t first, end;
};
Window plain_card_window(AdapterKind a) {
  switch (a) {
    case AdapterKind::mda:
      return {0xB0000, 0xB1000};
    case AdapterKind::hercules:
      return {0xB0000, 0xC0000};
    case AdapterKind::cga:
      return {0xB8000, 0xBC000};
    default:
      return {0, 0};
  }
}

bool planar_graphics(uint8_t mode) { return mode >= 0x0D && mode <= 0x12; }

// 0040:0089, the VGA's video control flags.
constexpr uint8_t vga_flags_grey_summing = 0x02;
constexpr uint8_t vga_flags_no_default_palette = 0x08;
// 0040:0087 bit 0: cursor emulation off.
constexpr uint8_t info_no_cursor_emulation = 0x01;

}  // namespace

VideoBios::VideoBios(Machine& machine)
    : m_(machine),
      ega_bios_(has_ega_bios(machine.config().adapter)),
      vga_bios_(machine.config().adapter == AdapterKind::vga),
      vga_(machine.vga()) {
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
  if (vga_bios_) {
    mem.write8(bda::linear + bda::vga_flags, 0x51);      // VGA active, switching, 400 lines
    mem.write8(bda::linear + bda::vga_dcc_index, 0x0B);  // display combination table entry
  }
  if (c.adapter == AdapterKind::none) return;

  const uint8_t start = start_mode_of(c);
  if (!adapter_has_mode(c.adapter, start & 0x7F))
    throw std::invalid_argument(std::string("start mode not available on ") +
                                adapter_name(c.adapter));
  if ((start & 0x80) && !ega_bios_)
    throw std::invalid_argument("only an EGA or VGA BIOS keeps bit 7 of a mode set");

  set_mode(boot_mode(c.adapter));
  if (start != boot_mode(c.adapter)) set_mode(start);

  const VideoMode& mode = current_mode();
  if (c.cursor_row >= mode.rows || c.cursor_column >= mode.columns)
    throw std::invalid_argument("cursor position outside the screen");
  Regs r{};
  r.dh = c.cursor_row;
  r.dl = c.cursor_column;
  set_cursor_position(r);
  if (c.cursor_shape) {
    r.cx = *c.cursor_shape;
    set_cursor_shape(r);
  }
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

void VideoBios::out(uint16_t port, uint8_t value) { m_.bus().out8(port, value); }
uint8_t VideoBios::in(uint16_t port) { return m_.bus().in8(port); }

uint16_t VideoBios::crtc_port() const {
  return vga_ ? vga_->crtc_base() : m_.memory().read16(bda::linear + bda::crtc_port);
}

void VideoBios::write_crtc(uint8_t index, uint8_t value) {
  out(crtc_port(), index);
  out(uint16_t(crtc_port() + 1), value);
}

// The flip-flop is put into the index state first; the index goes in with the palette
// address source clear, so the display is blank until the caller turns it on again.
void VideoBios::write_attribute(uint8_t index, uint8_t value) {
  in(uint16_t(crtc_port() + 6));
  out(0x3C0, index);
  out(0x3C0, value);
}

// AH=00h. A mode the adapter's BIOS does not have is ignored.
void VideoBios::set_mode(uint8_t mode_with_flags) {
  const AdapterKind adapter = m_.config().adapter;
  const uint8_t number = mode_with_flags & 0x7F;
  if (!adapter_has_mode(adapter, number)) return;
  if ((mode_with_flags & 0x80) && !ega_bios_) mode_with_flags = number;
  const bool keep_memory = mode_with_flags & 0x80;
  const VideoMode& mode = *find_video_mode(number);
  if (vga_) {
    program_adapter(number);
    if (mode.text) load_text_font(mode);
    if (!keep_memory) clear_screen_memory(mode);
  }
  set_mode_state(mode_with_flags);
  if (!vga_) clear_screen_memory(mode);
}

// The register files from the mode's table, in the order the BIOS writes them: the
// sequencer held in reset while the clock changes, the CRTC with its protection
// lifted, the attribute controller (palette and overscan only while default palette
// loading is on), the graphics controller, then the VGA's DAC, and the display on.
void VideoBios::program_adapter(uint8_t mode) {
  const VgaModeRegisters& t = *vga_mode_registers(m_.config().adapter, mode);
  const bool load_palette = !vga_bios_ || !(m_.memory().read8(bda::linear + bda::vga_flags) &
                                            vga_flags_no_default_palette);

  out(0x3C4, 0x00);
  out(0x3C5, 0x01);
  for (uint8_t i = 0; i < 4; ++i) {
    out(0x3C4, uint8_t(i + 1));
    out(0x3C5, t.sequencer[i]);
  }
  out(0x3C2, t.misc_output);
  out(0x3C4, 0x00);
  out(0x3C5, 0x03);

  write_crtc(0x11, 0x00);
  for (uint8_t i = 0; i < t.crtc.size(); ++i) write_crtc(i, t.crtc[i]);

  for (uint8_t i = 0; i < t.attribute.size(); ++i) {
    if (!load_palette && (i < 0x10 || i == 0x11)) continue;
    write_attribute(i, t.attribute[i]);
  }
  if (vga_bios_) write_attribute(0x14, 0x00);

  for (uint8_t i = 0; i < t.graphics.size(); ++i) {
    out(0x3CE, i);
    out(0x3CF, t.graphics[i]);
  }

  if (vga_bios_ && load_palette) {
    const bool grey = m_.memory().read8(bda::linear + bda::vga_flags) & vga_flags_grey_summing;
    const DefaultDac dac = vga_default_dac(mode);
    out(0x3C6, 0xFF);
    out(0x3C8, 0x00);
    for (unsigned i = 0; i < dac.count; ++i) {
      DacColour c = dac.colours[i];
      if (grey) {
        const uint8_t y = uint8_t((30 * c.r + 59 * c.g + 11 * c.b + 50) / 100);
        c = DacColour{y, y, y};
      }
      out(0x3C9, c.r);
      out(0x3C9, c.g);
      out(0x3C9, c.b);
    }
  }

  in(uint16_t(crtc_port() + 6));
  out(0x3C0, 0x20);
}

// Text modes fill their window with blanks in attribute 07h, graphics modes with 0,
// through the planes the mode enables (all four in the 16-colour modes; every fourth
// byte of each plane in mode 13h, as chain 4 reaches them).
void VideoBios::clear_screen_memory(const VideoMode& mode) {
  Memory& mem = m_.memory();
  uint32_t first = 0, end = 0;
  if (vga_) {
    first = vga_->graphics().window_first();
    end = std::min<uint32_t>(vga_->graphics().window_end(), first + 0x10000);
  } else {
    const Window w = plain_card_window(m_.config().adapter);
    first = w.first;
    end = w.end;
  }
  for (uint32_t a = first; a < end; a += 2) mem.write16(a, mode.text ? 0x0720 : 0x0000);
}

// Text modes take their characters from font block 0 in plane 2: 32 bytes per
// character, of which the character height are the glyph's lines.
void VideoBios::load_text_font(const VideoMode& mode) {
  const unsigned height = vga_bios_ ? mode.vga_char_height : mode.ega_char_height;
  const uint16_t font = height == 16 ? font_8x16 : height == 14 ? font_8x14 : font_8x8;
  for (unsigned ch = 0; ch < 256; ++ch)
    for (unsigned line = 0; line < 32; ++line) {
      const uint8_t glyph =
          line < height ? m_.memory().read8(rom_linear + font + ch * height + line) : 0;
      vga_->memory().poke(2, ch * 32 + line, glyph);
    }
}

// What a mode set leaves in the BIOS data area, and for the system BIOS's cards the
// window of screen memory the mode decodes.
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
    // Bits 5-6: video memory in 64K steps less one; bit 0 (cursor emulation off) is
    // the program's setting and stays.
    uint8_t info = uint8_t((m_.config().video_memory_kb / 64 - 1) << 5);
    info |= mem.read8(bda::linear + bda::ega_info) & info_no_cursor_emulation;
    if (adapter == AdapterKind::ega_mono) info |= bda::info_mono_display;
    if (mode_with_flags & 0x80) info |= bda::info_keep_memory;
    set8(bda::ega_info, info);
    // Switch settings: 9 = enhanced colour display primary, B = monochrome primary.
    set8(bda::ega_switches, adapter == AdapterKind::ega_mono ? 0x0B : 0x09);
    const uint16_t height = vga_bios_ ? mode.vga_char_height : mode.ega_char_height;
    const uint16_t font = height == 16 ? font_8x16 : height == 14 ? font_8x14 : font_8x8;
    m_.set_vector(0x43, FarPtr{font, rom_segment});
  }

  if (!vga_) {
    mem.set_area(0xA0000, 0xC0000, Memory::Area::absent);
    const Window w = plain_card_window(adapter);
    if (w.end > w.first) mem.set_area(w.first, w.end, Memory::Area::ram);
  }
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

void VideoBios::not_modelled(const Regs& r) {
  char text[96];
  std::snprintf(text, sizeof text, "INT 10h AX=%04Xh: a video BIOS function not modelled yet",
                r.ax);
  throw EmulationError(text);
}

void VideoBios::int10(Regs& r) {
  switch (r.ah) {
    case 0x00:
      return set_mode(r.al);
    case 0x01:
      return set_cursor_shape(r);
    case 0x02:
      return set_cursor_position(r);
    case 0x03:
      return read_cursor(r);
    case 0x06:
      return scroll(r, true);
    case 0x07:
      return scroll(r, false);
    case 0x08:
      return read_character(r);
    case 0x0C:
      return write_pixel(r);
    case 0x0D:
      return read_pixel(r);
    case 0x0F:
      return video_state(r);
    case 0x10:
      if (!ega_bios_) return;
      return palette_functions(r);
    case 0x11:
      if (!ega_bios_) return;
      if (r.al == 0x30) return font_information(r);
      break;
    case 0x12:
      if (!ega_bios_) return;
      return alternate_select(r);
    case 0x1A:
      if (!vga_bios_) return;
      return display_combination(r);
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
  not_modelled(r);
}

// AH=01h: CH = first line (bit 5: no cursor), CL = last line, kept in 0040:0060. An
// EGA or VGA BIOS with cursor emulation on (0040:0087 bit 0 clear) scales a shape meant
// for the CGA's 8-line cells to the mode's character height before it programs the
// CRTC, as the IBM BIOSes do: an underline stays at the bottom, a block stays a block.
void VideoBios::set_cursor_shape(Regs& r) {
  Memory& mem = m_.memory();
  mem.write16(bda::linear + bda::cursor_shape, r.cx);
  if (!vga_) return;
  uint8_t first = r.ch & 0x3F, last = r.cl & 0x1F;
  const uint8_t info = mem.read8(bda::linear + bda::ega_info);
  const unsigned height = mem.read16(bda::linear + bda::char_height);
  // A hidden cursor (bit 5 of CH) becomes a start line below the end line, as
  // DOSBox's BIOS programs it.
  if ((r.ch & 0x60) == 0x20) {
    first = 0x1E;
    last = 0x00;
  } else if (!(info & info_no_cursor_emulation) && current_mode().text && height > 8 &&
             first < 0x20 && last < 8) {
    const uint8_t bottom = uint8_t(height - 1);
    if (last < first) {
      if (last != 0) {
        first = last;
        last = bottom;
      }
    } else if (last > 3) {
      if (first + 2 < last) {
        if (first > 2) first = uint8_t((bottom + 1) / 2);
        last = bottom;
      } else {
        first = uint8_t(first - last + bottom);
        last = bottom;
        if (bottom > 0x0C) {
          --first;
          --last;
        }
      }
    }
  }
  write_crtc(0x0A, first);
  write_crtc(0x0B, last);
}

// AH=02h: DH = row, DL = column of page BH; the CRTC's cursor follows the active page.
void VideoBios::set_cursor_position(Regs& r) {
  Memory& mem = m_.memory();
  mem.write16(bda::linear + bda::cursor_pos + 2u * (r.bh & 7), r.dx);
  if (r.bh == mem.read8(bda::linear + bda::active_page)) program_cursor_location();
}

void VideoBios::program_cursor_location() {
  if (!vga_ || !current_mode().text) return;
  const Memory& mem = m_.memory();
  const uint8_t page = mem.read8(bda::linear + bda::active_page);
  const uint16_t pos = mem.read16(bda::linear + bda::cursor_pos + 2u * page);
  const unsigned columns = mem.read16(bda::linear + bda::columns);
  const uint16_t at =
      uint16_t(mem.read16(bda::linear + bda::page_start) / 2 + (pos >> 8) * columns + (pos & 0xFF));
  write_crtc(0x0E, uint8_t(at >> 8));
  write_crtc(0x0F, uint8_t(at));
}

// AH=03h: CX = cursor shape, DX = cursor position of page BH (row in DH).
void VideoBios::read_cursor(Regs& r) {
  const Memory& mem = m_.memory();
  r.cx = mem.read16(bda::linear + bda::cursor_shape);
  r.dx = mem.read16(bda::linear + bda::cursor_pos + 2u * (r.bh & 7));
}

// AH=06h (up) and 07h (down): AL = lines (0: clear the window), BH = attribute of the
// lines brought in, CH/CL = top row and left column, DH/DL = bottom row and right
// column, clipped to the screen. Text modes move character cells of the active page;
// the 16-colour and 256-colour graphics modes move the pixel rows of character cells
// and fill with colour BH.
void VideoBios::scroll(Regs& r, bool up) {
  Memory& mem = m_.memory();
  const VideoMode& mode = current_mode();
  const unsigned columns = mem.read16(bda::linear + bda::columns);
  const unsigned rows = ega_bios_ ? mem.read8(bda::linear + bda::rows_minus_1) + 1u : 25u;
  const unsigned top = r.ch, left = r.cl;
  const unsigned bottom = std::min<unsigned>(r.dh, rows - 1);
  const unsigned right = std::min<unsigned>(r.dl, columns - 1);
  if (top > bottom || left > right) return;
  const unsigned height = bottom - top + 1;
  const unsigned lines = (r.al == 0 || r.al >= height) ? height : r.al;

  // One cell row's worth of data is moved or filled by these, per mode kind.
  std::function<void(unsigned, unsigned)> move_row;  // destination row, source row
  std::function<void(unsigned)> fill_row;
  if (mode.text) {
    const uint32_t base = mode.memory_linear + mem.read16(bda::linear + bda::page_start);
    auto cell = [base, columns](unsigned row, unsigned col) {
      return base + 2 * (row * columns + col);
    };
    move_row = [&, cell](unsigned to, unsigned from) {
      for (unsigned c = left; c <= right; ++c) mem.write16(cell(to, c), mem.read16(cell(from, c)));
    };
    fill_row = [&, cell](unsigned row) {
      for (unsigned c = left; c <= right; ++c) mem.write16(cell(row, c), uint16_t(r.bh << 8 | ' '));
    };
  } else if (vga_ && (planar_graphics(mode.number) || mode.number == 0x13)) {
    const unsigned char_height = mem.read16(bda::linear + bda::char_height);
    VgaMemory& vm = vga_->memory();
    const bool chained = mode.number == 0x13;
    const unsigned cell_bytes = chained ? 8 : 1;
    const unsigned line_bytes = columns * cell_bytes;
    const uint32_t page = chained ? 0
                                  : uint32_t(mem.read8(bda::linear + bda::active_page)) *
                                        mem.read16(bda::linear + bda::page_bytes);
    // Mode 13h: byte a of the screen is plane a & 3 at a & ~3; the others: all planes.
    auto copy = [&vm, chained](uint32_t to, uint32_t from) {
      if (chained) return vm.poke(to & 3, to & ~3u, vm.peek(from & 3, from & ~3u));
      for (unsigned p = 0; p < 4; ++p) vm.poke(p, to, vm.peek(p, from));
    };
    auto fill = [&vm, chained, colour = r.bh](uint32_t to) {
      if (chained) return vm.poke(to & 3, to & ~3u, colour);
      for (unsigned p = 0; p < 4; ++p) vm.poke(p, to, (colour >> p & 1) ? 0xFF : 0x00);
    };
    auto span = [=](unsigned row, unsigned line) {
      return page + (row * char_height + line) * line_bytes + left * cell_bytes;
    };
    const unsigned span_bytes = (right - left + 1) * cell_bytes;
    move_row = [=](unsigned to, unsigned from) {
      for (unsigned line = 0; line < char_height; ++line)
        for (unsigned b = 0; b < span_bytes; ++b) copy(span(to, line) + b, span(from, line) + b);
    };
    fill_row = [=](unsigned row) {
      for (unsigned line = 0; line < char_height; ++line)
        for (unsigned b = 0; b < span_bytes; ++b) fill(span(row, line) + b);
    };
  } else {
    not_modelled(r);
  }

  if (up) {
    for (unsigned row = top; row + lines <= bottom; ++row) move_row(row, row + lines);
    for (unsigned row = bottom + 1 - lines; row <= bottom; ++row) fill_row(row);
  } else {
    for (unsigned row = bottom; row >= top + lines; --row) move_row(row, row - lines);
    for (unsigned row = top; row < top + lines; ++row) fill_row(row);
  }
}

// AH=08h: AL = character, AH = attribute at the cursor of page BH.
void VideoBios::read_character(Regs& r) {
  const Memory& mem = m_.memory();
  const VideoMode& mode = current_mode();
  if (!mode.text)
    throw EmulationError("INT 10h AH=08h in a graphics mode (matching glyphs) is not modelled");
  const uint16_t pos = mem.read16(bda::linear + bda::cursor_pos + 2u * (r.bh & 7));
  const uint32_t row = pos >> 8, col = pos & 0xFF;
  const uint32_t page = uint32_t(r.bh & 7) * mem.read16(bda::linear + bda::page_bytes);
  const uint32_t columns = mem.read16(bda::linear + bda::columns);
  r.ax = mem.read16(mode.memory_linear + page + 2 * (row * columns + col));
}

// AH=0Ch: AL = colour (bit 7: XOR it in), BH = page, CX = column, DX = row. The
// 16-colour modes go through write mode 2 and the bit mask, as the BIOS does it, so
// the map mask in force decides which planes change; mode 13h writes the byte; the CGA
// modes change their bits in the interleaved B8000h buffer.
void VideoBios::write_pixel(Regs& r) {
  Memory& mem = m_.memory();
  const VideoMode& mode = current_mode();
  if (mode.text) return;
  const unsigned x = r.cx, y = r.dx;
  if (vga_ && planar_graphics(mode.number)) {
    const uint32_t at = 0xA0000 + uint32_t(r.bh) * mem.read16(bda::linear + bda::page_bytes) +
                        y * mode.columns + x / 8;
    auto gc = [&](uint8_t i, uint8_t v) {
      out(0x3CE, i);
      out(0x3CF, v);
    };
    gc(0x08, uint8_t(0x80 >> (x & 7)));
    gc(0x05, 0x02);
    gc(0x03, (r.al & 0x80) ? 0x18 : 0x00);
    mem.read8(at);  // fills the latches
    mem.write8(at, r.al);
    gc(0x03, 0x00);
    gc(0x05, 0x00);
    gc(0x08, 0xFF);
    return;
  }
  if (mode.number == 0x13) {
    const uint32_t at = 0xA0000 + y * 320 + x;
    mem.write8(at, (r.al & 0x80) ? uint8_t(mem.read8(at) ^ r.al) : r.al);
    return;
  }
  if (mode.number >= 0x04 && mode.number <= 0x06) {
    const bool two_bits = mode.number != 0x06;
    const uint32_t at = 0xB8000 + (y & 1) * 0x2000 + (y >> 1) * 80 + (two_bits ? x / 4 : x / 8);
    const unsigned shift = two_bits ? 6 - 2 * (x & 3) : 7 - (x & 7);
    const uint8_t bits = uint8_t((two_bits ? 0x03 : 0x01) << shift);
    const uint8_t value = uint8_t((r.al << shift) & bits);
    const uint8_t old = mem.read8(at);
    mem.write8(at, (r.al & 0x80) ? uint8_t(old ^ value) : uint8_t((old & ~bits) | value));
    return;
  }
  not_modelled(r);
}

// AH=0Dh: AL = colour of the pixel at column CX, row DX of page BH.
void VideoBios::read_pixel(Regs& r) {
  Memory& mem = m_.memory();
  const VideoMode& mode = current_mode();
  if (mode.text) return;
  const unsigned x = r.cx, y = r.dx;
  if (vga_ && planar_graphics(mode.number)) {
    const uint32_t at =
        uint32_t(r.bh) * mem.read16(bda::linear + bda::page_bytes) + y * mode.columns + x / 8;
    uint8_t colour = 0;
    for (unsigned p = 0; p < 4; ++p)
      if (vga_->memory().peek(p, at) & (0x80 >> (x & 7))) colour |= uint8_t(1 << p);
    r.al = colour;
    return;
  }
  if (mode.number == 0x13) {
    r.al = mem.read8(0xA0000 + y * 320 + x);
    return;
  }
  if (mode.number >= 0x04 && mode.number <= 0x06) {
    const bool two_bits = mode.number != 0x06;
    const uint32_t at = 0xB8000 + (y & 1) * 0x2000 + (y >> 1) * 80 + (two_bits ? x / 4 : x / 8);
    const unsigned shift = two_bits ? 6 - 2 * (x & 3) : 7 - (x & 7);
    r.al = uint8_t((mem.read8(at) >> shift) & (two_bits ? 0x03 : 0x01));
    return;
  }
  not_modelled(r);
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

// AH=10h. The EGA BIOS has the attribute functions 00h-03h; the VGA BIOS adds reading
// them back and the DAC. Attribute writes leave the display on (palette address source
// set) when they are done.
void VideoBios::palette_functions(Regs& r) {
  Memory& mem = m_.memory();
  const uint16_t status = uint16_t(crtc_port() + 6);
  auto display_on = [&] {
    in(status);
    out(0x3C0, 0x20);
  };
  auto read_attribute = [&](uint8_t index) {
    in(status);
    out(0x3C0, index);
    const uint8_t v = in(0x3C1);
    display_on();
    return v;
  };
  auto far_byte = [&](uint16_t off) { return mem.read8(Memory::linear(r.es, off)); };
  auto set_dac = [&](uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
    out(0x3C8, index);
    out(0x3C9, red);
    out(0x3C9, green);
    out(0x3C9, blue);
  };
  if (r.al > 0x03 && !vga_bios_) return;
  switch (r.al) {
    case 0x00:  // set palette register BL to BH
      if (r.bl <= 0x14) write_attribute(r.bl, r.bh);
      return display_on();
    case 0x01:  // overscan BH
      write_attribute(0x11, r.bh);
      return display_on();
    case 0x02:  // 16 palette registers and overscan from ES:DX
      for (uint8_t i = 0; i < 16; ++i) write_attribute(i, far_byte(uint16_t(r.dx + i)));
      write_attribute(0x11, far_byte(uint16_t(r.dx + 16)));
      return display_on();
    case 0x03: {  // BL = 0: intensity, 1: blink
      const uint8_t mode = vga_->attribute().mode_control();
      write_attribute(0x10, r.bl ? uint8_t(mode | 0x08) : uint8_t(mode & ~0x08));
      return display_on();
    }
    case 0x07:
      r.bh = read_attribute(r.bl & 0x1F);
      return;
    case 0x08:
      r.bh = read_attribute(0x11);
      return;
    case 0x09:
      for (uint8_t i = 0; i < 16; ++i)
        mem.write8(Memory::linear(r.es, uint16_t(r.dx + i)), read_attribute(i));
      mem.write8(Memory::linear(r.es, uint16_t(r.dx + 16)), read_attribute(0x11));
      return;
    case 0x10:  // DAC colour BX := DH, CH, CL
      return set_dac(r.bl, r.dh, r.ch, r.cl);
    case 0x12:  // CX DAC colours from BX on, from ES:DX
      out(0x3C8, r.bl);
      for (unsigned i = 0; i < 3u * r.cx; ++i) out(0x3C9, far_byte(uint16_t(r.dx + i)));
      return;
    case 0x13: {  // colour pages: BL = 0 selects the paging (BH), BL = 1 the page (BH)
      const uint8_t mode = vga_->attribute().mode_control();
      if (r.bl == 0) {
        write_attribute(0x10, r.bh ? uint8_t(mode | 0x80) : uint8_t(mode & ~0x80));
      } else {
        write_attribute(0x14, (mode & 0x80) ? uint8_t(r.bh & 0x0F) : uint8_t((r.bh & 3) << 2));
      }
      return display_on();
    }
    case 0x15:  // DAC colour BX -> DH, CH, CL
      out(0x3C7, r.bl);
      r.dh = in(0x3C9);
      r.ch = in(0x3C9);
      r.cl = in(0x3C9);
      return;
    case 0x17:  // CX DAC colours from BX on, to ES:DX
      out(0x3C7, r.bl);
      for (unsigned i = 0; i < 3u * r.cx; ++i)
        mem.write8(Memory::linear(r.es, uint16_t(r.dx + i)), in(0x3C9));
      return;
    case 0x18:
      return out(0x3C6, r.bl);
    case 0x19:
      r.bl = in(0x3C6);
      return;
    case 0x1A: {
      const uint8_t mode = vga_->attribute().mode_control();
      const uint8_t select = vga_->attribute().colour_select();
      r.bl = (mode & 0x80) ? 1 : 0;
      r.bh = (mode & 0x80) ? select : uint8_t(select >> 2);
      return;
    }
    case 0x1B:  // grey-scale summing of CX colours from BX on
      for (unsigned i = 0; i < r.cx; ++i) {
        const uint8_t index = uint8_t(r.bx + i);
        const DacColour c = vga_->dac().colour(index);
        const uint8_t y = uint8_t((30 * c.r + 59 * c.g + 11 * c.b + 50) / 100);
        set_dac(index, y, y, y);
      }
      return;
    default:
      return;
  }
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

// AH=12h, by BL. 10h (adapter information) and 20h (print screen routine) are the
// EGA's; the VGA adds the switches 31h-36h, which answer AL = 12h.
void VideoBios::alternate_select(Regs& r) {
  Memory& mem = m_.memory();
  auto flag = [&](uint16_t at, uint8_t bit, bool set) {
    const uint8_t v = mem.read8(bda::linear + at);
    mem.write8(bda::linear + at, set ? uint8_t(v | bit) : uint8_t(v & ~bit));
  };
  switch (r.bl) {
    case 0x10:
      r.bh = crtc_port() == 0x3B4 ? 1 : 0;
      r.bl = uint8_t(m_.config().video_memory_kb / 64 - 1);
      r.ch = 0x00;  // feature connector inputs
      r.cl = mem.read8(bda::linear + bda::ega_switches) & 0x0F;
      return;
    case 0x20:
      return;
    default:
      break;
  }
  if (!vga_bios_) return;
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
    case 0x36: {  // video refresh: AL = 0 on, 1 off (sequencer clocking mode bit 5)
      if (r.al > 1) return;
      out(0x3C4, 0x01);
      const uint8_t clocking = in(0x3C5);
      out(0x3C5, r.al ? uint8_t(clocking | 0x20) : uint8_t(clocking & ~0x20));
      break;
    }
    case 0x30:
    case 0x32:
    case 0x35:
      not_modelled(r);
    default:
      return;
  }
  r.al = 0x12;
}

// AH=1Ah: AL = 00h reads the display combination (BL = active, BH = alternate), 01h
// sets it; both answer AL = 1Ah. The VGA drives an analogue colour display: code 08h.
void VideoBios::display_combination(Regs& r) {
  if (r.al == 0x00) {
    r.bx = 0x0008;
  } else if (r.al != 0x01) {
    return;
  }
  r.al = 0x1A;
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

}  // namespace emupc

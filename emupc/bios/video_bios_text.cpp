// INT 10h AH=06h-08h: scrolling a window of the screen and reading the character under
// the cursor; and the operator's text screen as the machine starts.
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>

#include "emupc/bios/bios_data.h"
#include "emupc/bios/video_bios_parts.h"
#include "emupc/bios/video_modes.h"
#include "emupc/errors.h"
#include "emupc/machine.h"
#include "emupc/vga/core.h"

namespace emupc::video_bios {

namespace {

// AH=06h (up) and 07h (down): AL = lines (0: clear the window), BH = attribute of the
// lines brought in, CH/CL = top row and left column, DH/DL = bottom row and right
// column, clipped to the screen. Text modes move character cells of the active page;
// the 16-colour and 256-colour graphics modes move the pixel rows of character cells
// and fill with colour BH.
void scroll(Context& v, Regs& r, bool up) {
  if (v.in_svga_mode()) v.not_modelled(r);  // a chipset's super-VGA mode
  Memory& mem = v.mem();
  const VideoMode& mode = v.current_mode();
  const unsigned columns = mem.read16(bda::linear + bda::columns);
  const unsigned rows = v.ega_bios ? mem.read8(bda::linear + bda::rows_minus_1) + 1u : 25u;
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
  } else if (v.vga && (planar_graphics(mode.number) || mode.number == 0x13)) {
    const unsigned char_height = mem.read16(bda::linear + bda::char_height);
    VgaMemory& vm = v.vga->memory();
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
    v.not_modelled(r);
  }

  if (up) {
    for (unsigned row = top; row + lines <= bottom; ++row) move_row(row, row + lines);
    for (unsigned row = bottom + 1 - lines; row <= bottom; ++row) fill_row(row);
  } else {
    for (unsigned row = bottom; row >= top + lines; --row) move_row(row, row - lines);
    for (unsigned row = top; row < top + lines; ++row) fill_row(row);
  }
}

}  // namespace

void scroll_up(Context& v, Regs& r) { scroll(v, r, true); }
void scroll_down(Context& v, Regs& r) { scroll(v, r, false); }

// AH=08h: AL = character, AH = attribute at the cursor of page BH.
void read_character(Context& v, Regs& r) {
  const Memory& mem = v.mem();
  const VideoMode& mode = v.current_mode();
  if (!mode.text)
    throw EmulationError("INT 10h AH=08h in a graphics mode (matching glyphs) is not modelled");
  const uint16_t pos = mem.read16(bda::linear + bda::cursor_pos + 2u * (r.bh & 7));
  const uint32_t row = pos >> 8, col = pos & 0xFF;
  const uint32_t page = uint32_t(r.bh & 7) * mem.read16(bda::linear + bda::page_bytes);
  const uint32_t columns = mem.read16(bda::linear + bda::columns);
  r.ax = mem.read16(mode.memory_linear + page + 2 * (row * columns + col));
}

// The operator's lines on page 0, every cell of the page in the screen attribute. Under
// an EGA or VGA BIOS the rows are those of the font loaded.
void fill_operator_screen(Context& v) {
  const MachineConfig& c = v.m.config();
  const VideoMode& mode = v.current_mode();
  if (!mode.text) return;
  Memory& mem = v.mem();
  const unsigned rows = v.ega_bios ? v.bda8(bda::rows_minus_1) + 1u : mode.rows;
  if (c.screen_lines.size() > rows) throw std::invalid_argument("more lines than rows");
  for (unsigned row = 0; row < rows; ++row) {
    const std::string line = row < c.screen_lines.size() ? c.screen_lines[row] : std::string();
    if (line.size() > mode.columns) throw std::invalid_argument("a line wider than the screen");
    for (unsigned col = 0; col < mode.columns; ++col) {
      const uint8_t ch = col < line.size() ? uint8_t(line[col]) : uint8_t(' ');
      mem.write16(mode.memory_linear + 2 * (row * mode.columns + col),
                  uint16_t(c.screen_attribute << 8 | ch));
    }
  }
}

}  // namespace emupc::video_bios

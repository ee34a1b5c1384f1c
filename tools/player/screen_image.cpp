#include <algorithm>

#include "emupc/machine.h"
#include "emupc/vga/colour_tables.h"
#include "emupc/vga/core.h"
#include "tools/player/session.h"
#include "tools/player/text_font.h"

namespace player {

namespace {

bool blanked(const emupc::VgaCore& vga) {
  return vga.sequencer().screen_off() || !vga.attribute().palette_address_source() ||
         !vga.sequencer().running();
}

// The characters of a text screen drawn over its cells, in the cell's foreground colour
// (the 16 text colours: the operator's palette is the standard one), with the cursor.
void draw_characters(emupc::RgbImage& image, const emupc::TextScreen& text) {
  if (text.columns == 0 || text.rows == 0) return;
  const unsigned cell_w = image.width / text.columns, cell_h = image.height / text.rows;
  if (cell_w < 6 || cell_h < 8) return;
  const unsigned scale = cell_h >= 16 ? 2 : 1;
  const unsigned top = (cell_h - 7 * scale) / 2, left = (cell_w - 5) / 2;
  auto put = [&](unsigned x, unsigned y, emupc::Rgb8 c) {
    if (x < image.width && y < image.height) image.pixels[size_t(y) * image.width + x] = c;
  };
  for (unsigned row = 0; row < text.rows; ++row)
    for (unsigned column = 0; column < text.columns; ++column) {
      const uint16_t cell = text.cell(row, column);
      const uint8_t* g = glyph(uint8_t(cell));
      if (!g) continue;
      const emupc::Rgb8 ink = emupc::irgb16_colour(uint8_t(cell >> 8) & 0x0F);
      for (unsigned y = 0; y < 7 * scale; ++y)
        for (unsigned x = 0; x < 5; ++x)
          if (g[y / scale] & (0x10 >> x))
            put(column * cell_w + left + x, row * cell_h + top + y, ink);
    }
  if (text.cursor_disabled || text.cursor_row >= text.rows || text.cursor_column >= text.columns)
    return;
  // Cursor lines of an 8-line character (CGA, say) stand for two lines each of a 16-line cell.
  const unsigned character_lines = text.cursor_last_line < 8 && cell_h >= 16 ? 8 : cell_h;
  for (unsigned line = text.cursor_first_line; line <= text.cursor_last_line; ++line) {
    const unsigned y = text.cursor_row * cell_h + line * cell_h / character_lines;
    for (unsigned x = 0; x < cell_w; ++x)
      put(text.cursor_column * cell_w + x, y, emupc::irgb16_colour(7));
  }
}

}  // namespace

emupc::RgbImage monitor_image(const emupc::Machine& machine) {
  if (const emupc::VgaCore* vga = machine.vga()) {
    emupc::RgbImage image = emupc::render_screen(*vga);
    if (!vga->graphics().graphics() && !vga->attribute().graphics() && !blanked(*vga))
      draw_characters(image, emupc::read_text_screen(machine));
    return image;
  }
  // The system BIOS's cards are not modelled as registers; the viewer refuses them before
  // it touches the screen. Their monitor shows the BIOS's text screen, 8x16 cells.
  const emupc::TextScreen text = emupc::read_text_screen(machine);
  emupc::RgbImage image;
  image.width = std::max(1u, text.columns) * 8;
  image.height = std::max(1u, text.rows) * 16;
  image.pixels.assign(size_t(image.width) * image.height, emupc::Rgb8{});
  draw_characters(image, text);
  return image;
}

}  // namespace player

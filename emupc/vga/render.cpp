#include "emupc/vga/render.h"

#include "emupc/bios/bios_data.h"
#include "emupc/bios/video_modes.h"
#include "emupc/errors.h"
#include "emupc/machine.h"
#include "emupc/vga/core.h"

namespace emupc {

namespace {

// The colour on the screen for the value the attribute controller sends on.
Rgb8 light(const VgaCore& vga, uint8_t value) {
  switch (vga.monitor()) {
    case VgaMonitor::analogue: {
      const DacColour c = vga.dac().colour(value & vga.dac().pixel_mask());
      return Rgb8{dac6_to_8(c.r), dac6_to_8(c.g), dac6_to_8(c.b)};
    }
    case VgaMonitor::ega_colour:
      return (vga.misc_output() & 0x80) ? ega64_colour(value) : ega200_colour(value);
    case VgaMonitor::ega_monochrome:
      if (!(value & 0x08)) return Rgb8{};
      return (value & 0x10) ? Rgb8{0xFF, 0xFF, 0xFF} : Rgb8{0xAA, 0xAA, 0xAA};
  }
  return Rgb8{};
}

bool blanked(const VgaCore& vga) {
  return !vga.sequencer().running() || vga.sequencer().screen_off() ||
         !vga.attribute().palette_address_source() || !vga.crtc().sync_enabled();
}

// The line compare: the scan line after which the picture starts again from address 0.
unsigned line_compare(const VgaCore& vga) {
  const VgaCrtc& c = vga.crtc();
  unsigned v = c.peek(0x18) | unsigned(c.peek(VgaCrtc::overflow_index) & 0x10) << 4;
  if (vga.is_vga()) v |= unsigned(c.peek(VgaCrtc::max_scan_line_index) & 0x40) << 3;
  return v;
}

// How the CRTC's address counter walks through one frame: calls line(address count,
// row scan) for every scan line that the picture shows once (a double-scanned line and
// the repeated lines of a character row that show the same memory are taken once).
template <typename Line>
unsigned walk_frame(const VgaCore& vga, bool text, Line line) {
  const VgaCrtc& c = vga.crtc();
  const unsigned per_row = c.scan_lines_per_row();
  // In graphics, rows of several scan lines repeat one memory line unless a row scan
  // bit replaces an address bit (the CGA modes' interleave).
  const bool rows_repeat = !text && (c.peek(VgaCrtc::mode_control_index) & 0x03) == 0x03;
  const unsigned compare = line_compare(vga);
  uint32_t row_start = c.start_address();
  unsigned row_scan = 0, shown = 0;
  for (unsigned scan = 0; scan < c.vertical_display(); ++scan) {
    const bool repeat_of_double = c.double_scan() && (scan & 1);
    if (!repeat_of_double) {
      if (!(rows_repeat && row_scan != 0) && !(text && row_scan != 0)) {
        line(row_start, row_scan);
        ++shown;
      }
      if (++row_scan == per_row) {
        row_scan = 0;
        row_start += c.row_offset();
      }
    }
    if (scan == compare) {
      row_start = 0;
      row_scan = 0;
    }
  }
  return shown;
}

// Address counts advance every character clock, or every second or fourth.
unsigned count_divider(const VgaCrtc& c) {
  if (c.is_vga() && (c.peek(VgaCrtc::underline_index) & 0x20)) return 4;
  return (c.peek(VgaCrtc::mode_control_index) & 0x08) ? 2 : 1;
}

RgbImage render_graphics(const VgaCore& vga) {
  const VgaCrtc& c = vga.crtc();
  const VgaAttributeController& a = vga.attribute();
  const VgaMemory& mem = vga.memory();
  if (vga.graphics().interleaved_shift())
    throw EmulationError("rendering the CGA-compatible shift register modes is not modelled");
  const bool eight_bit = a.colour_8bit();
  const unsigned characters = c.horizontal_display();
  const unsigned divider = count_divider(c);
  RgbImage image;
  image.width = eight_bit ? characters * 4 : characters * 8;
  const bool blink_off =
      a.blink() && (vga.timing().frame_number(vga.now()) / 16) % 2 == 1;  // 16 frames each
  const unsigned pan = eight_bit ? (a.panning() >> 1) & 3 : a.panning() & 7;

  std::vector<uint8_t> values;  // one scan line's colour values, one character extra
  image.height = walk_frame(vga, false, [&](uint32_t row_start, unsigned row_scan) {
    values.clear();
    for (unsigned k = 0; k <= characters; ++k) {
      const uint32_t address = c.memory_address(row_start + k / divider, row_scan);
      uint8_t planes[4];
      for (unsigned p = 0; p < 4; ++p) planes[p] = mem.peek(p, address);
      if (eight_bit) {
        // The pixel mask and the DAC take the byte directly, as DOSBox shows it; the
        // attribute palette of mode 13h is the identity, which gives the same.
        for (unsigned p = 0; p < 4; ++p) values.push_back(planes[p]);
        continue;
      }
      for (int bit = 7; bit >= 0; --bit) {
        uint8_t v = 0;
        for (unsigned p = 0; p < 4; ++p) v |= uint8_t(((planes[p] >> bit) & 1) << p);
        v &= a.plane_enable();
        if (blink_off) v &= 0x07;
        values.push_back(a.colour_out(v));
      }
    }
    for (unsigned x = 0; x < image.width; ++x) image.pixels.push_back(light(vga, values[x + pan]));
  });
  return image;
}

// A super-VGA mode at its own geometry, from the start of video memory: 256 colours as
// packed bytes through the pixel mask and the DAC, 16 colours from the four planes
// through the plane enable, the attribute palette and the DAC.
RgbImage render_svga(const VgaCore& vga, const SvgaMode& mode) {
  const VgaMemory& mem = vga.memory();
  const VgaAttributeController& a = vga.attribute();
  RgbImage image;
  image.width = mode.width;
  image.height = mode.height;
  image.pixels.reserve(size_t(mode.width) * mode.height);
  const uint32_t row_bytes = mode.colours == 256 ? mode.width : mode.width / 8u;
  for (uint32_t y = 0; y < mode.height; ++y) {
    for (uint32_t x = 0; x < mode.width; ++x) {
      if (mode.colours == 256) {
        image.pixels.push_back(light(vga, mem.peek_linear(y * row_bytes + x)));
        continue;
      }
      const uint32_t at = y * row_bytes + x / 8;
      const unsigned bit = 7 - (x & 7);
      uint8_t v = 0;
      for (unsigned p = 0; p < 4; ++p) v |= uint8_t(((mem.peek(p, at) >> bit) & 1) << p);
      image.pixels.push_back(light(vga, a.colour_out(v & a.plane_enable())));
    }
  }
  return image;
}

// Text: each cell in its background colour (attribute bits 4-6, and bit 7 unless it
// selects blinking).
RgbImage render_text(const VgaCore& vga) {
  const VgaCrtc& c = vga.crtc();
  const VgaAttributeController& a = vga.attribute();
  const unsigned characters = c.horizontal_display();
  const unsigned width = vga.sequencer().character_width();
  RgbImage image;
  image.width = characters * width;
  image.height = 0;
  walk_frame(vga, true, [&](uint32_t row_start, unsigned) {
    for (unsigned k = 0; k < characters; ++k) {
      const uint32_t address = c.memory_address(row_start + k, 0) & ~1u;
      const uint8_t attribute = vga.memory().peek(1, address + 1);
      uint8_t background = uint8_t(attribute >> 4);
      if (a.blink()) background &= 0x07;
      const Rgb8 colour = light(vga, a.colour_out(background & a.plane_enable()));
      for (unsigned d = 0; d < width; ++d) image.pixels.push_back(colour);
    }
  });
  // Every row of cells is one character height of scan lines.
  const unsigned per_row = c.scan_lines_per_row();
  const unsigned rows = unsigned(image.pixels.size() / std::max(1u, image.width));
  RgbImage tall;
  tall.width = image.width;
  for (unsigned row = 0; row < rows; ++row)
    for (unsigned line = 0; line < per_row; ++line)
      for (unsigned x = 0; x < image.width; ++x) tall.pixels.push_back(image.at(x, row));
  tall.height = rows * per_row;
  return tall;
}

}  // namespace

RgbImage render_screen(const VgaCore& vga) {
  const bool graphics = vga.graphics().graphics() || vga.attribute().graphics();
  RgbImage image = graphics && vga.svga_mode() ? render_svga(vga, *vga.svga_mode())
                   : graphics                  ? render_graphics(vga)
                                               : render_text(vga);
  if (blanked(vga))
    for (Rgb8& p : image.pixels) p = Rgb8{};
  return image;
}

bool TextScreen::blank_in(uint8_t attribute) const {
  for (uint16_t c : cells) {
    const uint8_t ch = uint8_t(c);
    if ((ch != ' ' && ch != 0) || (c >> 8) != attribute) return false;
  }
  return true;
}

TextScreen read_text_screen(const Machine& machine) {
  const Memory& mem = machine.memory();
  TextScreen s;
  s.bios_mode = mem.read8(bda::linear + bda::video_mode);
  const VgaCore* vga = machine.vga();
  if (!vga) {
    const VideoMode* mode = find_video_mode(s.bios_mode);
    if (!mode) return s;
    s.text = mode->text;
    s.columns = mode->columns;
    s.rows = mode->rows;
    const uint16_t shape = mem.read16(bda::linear + bda::cursor_shape);
    s.cursor_first_line = uint8_t(shape >> 8);
    s.cursor_last_line = uint8_t(shape);
    const uint16_t pos = mem.read16(bda::linear + bda::cursor_pos);
    s.cursor_row = pos >> 8;
    s.cursor_column = pos & 0xFF;
    if (s.text)
      for (unsigned i = 0; i < s.columns * s.rows; ++i)
        s.cells.push_back(mem.read16(mode->memory_linear + 2 * i));
    return s;
  }
  const VgaCrtc& c = vga->crtc();
  s.text = !vga->graphics().graphics() && !vga->attribute().graphics();
  s.columns = c.horizontal_display();
  s.cursor_first_line = uint8_t(c.cursor_first_line());
  s.cursor_last_line = uint8_t(c.cursor_last_line());
  s.cursor_disabled = c.cursor_disabled();
  if (!s.text) return s;
  std::vector<uint32_t> rows;
  walk_frame(*vga, true, [&](uint32_t row_start, unsigned) { rows.push_back(row_start); });
  s.rows = unsigned(rows.size());
  for (uint32_t row_start : rows)
    for (unsigned k = 0; k < s.columns; ++k) {
      const uint32_t address = c.memory_address(row_start + k, 0) & ~1u;
      s.cells.push_back(
          uint16_t(vga->memory().peek(0, address) | vga->memory().peek(1, address + 1) << 8));
    }
  const unsigned stride = c.row_offset() ? c.row_offset() : s.columns;
  const unsigned at = uint16_t(c.cursor_location() - c.start_address());
  s.cursor_row = at / stride;
  s.cursor_column = at % stride;
  return s;
}

}  // namespace emupc

// What the emulated monitor shows: the renderer over small hand-made video memory
// contents in each graphics mode, blanking, the CRTC's addressing, the text screen
// state that screen restoration leaves, and the PNG writer.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "emupc/machine.h"
#include "emupc/vga/core.h"
#include "emupc/vga/render.h"

namespace {

using emupc::AdapterKind;
using emupc::Machine;
using emupc::MachineConfig;
using emupc::Rgb8;
using emupc::RgbImage;
using emupc::VgaCore;

std::unique_ptr<Machine> machine(AdapterKind adapter, uint8_t mode) {
  MachineConfig c;
  c.adapter = adapter;
  c.start_mode = mode;
  return std::make_unique<Machine>(c);
}

Regs bios(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Regs r{};
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  m.int_call(0x10, r);
  return r;
}

// Puts one pixel's colour value straight into the planes, as the mode lays it out.
void poke_pixel(VgaCore& vga, uint8_t mode, unsigned width, unsigned x, unsigned y, uint8_t value) {
  if (mode == 0x13) {
    const uint32_t a = y * width + x;
    vga.memory().poke(a & 3, a & ~3u, value);
    return;
  }
  const uint32_t at = y * (width / 8) + x / 8;
  const uint8_t bit = uint8_t(0x80 >> (x & 7));
  for (unsigned p = 0; p < 4; ++p) {
    const uint8_t old = vga.memory().peek(p, at);
    vga.memory().poke(p, at, (value >> p & 1) ? uint8_t(old | bit) : uint8_t(old & ~bit));
  }
}

std::string rgb(Rgb8 c) {
  char s[16];
  std::snprintf(s, sizeof s, "%02X%02X%02X", c.r, c.g, c.b);
  return s;
}

TEST(Render, EachModeThroughItsPaletteAndSignal) {
  struct Case {
    const char* name;
    AdapterKind adapter;
    uint8_t mode;
    unsigned width, height;
    uint8_t value;  // the pixel's colour value at (x, y)
    unsigned x, y;
    const char* colour;  // what the monitor shows there
  };
  const Case cases[] = {
      // VGA: palette register, then the default DAC of the mode.
      {"vga 12h", AdapterKind::vga, 0x12, 640, 480, 0x05, 9, 479, "AA00AA"},
      {"vga 12h brown", AdapterKind::vga, 0x12, 640, 480, 0x06, 639, 0, "AA5500"},
      {"vga 10h", AdapterKind::vga, 0x10, 640, 350, 0x0E, 100, 349, "FFFF55"},
      {"vga 0Eh", AdapterKind::vga, 0x0E, 640, 200, 0x09, 3, 199, "5555FF"},
      {"vga 0Dh", AdapterKind::vga, 0x0D, 320, 200, 0x0C, 319, 100, "FF5555"},
      {"vga 11h", AdapterKind::vga, 0x11, 640, 480, 0x0F, 5, 5, "FFFFFF"},
      {"vga 0Fh video", AdapterKind::vga, 0x0F, 640, 350, 0x01, 8, 8, "AAAAAA"},
      {"vga 0Fh intense", AdapterKind::vga, 0x0F, 640, 350, 0x05, 8, 8, "FFFFFF"},
      {"vga 0Fh planes 1 and 3 unseen", AdapterKind::vga, 0x0F, 640, 350, 0x0A, 8, 8, "000000"},
      {"vga 13h", AdapterKind::vga, 0x13, 320, 200, 0x2A, 318, 199, "FF7D00"},
      // EGA colour display: 64 colours at 350 lines, 16 at 200 (bit 4 = intensity).
      {"ega 10h", AdapterKind::ega_colour, 0x10, 640, 350, 0x06, 1, 1, "AA5500"},
      {"ega 10h 3Fh", AdapterKind::ega_colour, 0x10, 640, 350, 0x0F, 639, 349, "FFFFFF"},
      {"ega 0Dh brown", AdapterKind::ega_colour, 0x0D, 320, 200, 0x06, 2, 2, "AA5500"},
      {"ega 0Dh light red", AdapterKind::ega_colour, 0x0D, 320, 200, 0x0C, 2, 2, "FF5555"},
      {"ega 0Eh dark grey", AdapterKind::ega_colour, 0x0E, 640, 200, 0x08, 2, 2, "555555"},
      // EGA monochrome display: video and intensity.
      {"ega mono 0Fh video", AdapterKind::ega_mono, 0x0F, 640, 350, 0x01, 4, 4, "AAAAAA"},
      {"ega mono 0Fh intense", AdapterKind::ega_mono, 0x0F, 640, 350, 0x04, 4, 4, "FFFFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = machine(c.adapter, c.mode);
    VgaCore& vga = *m->vga();
    poke_pixel(vga, c.mode, c.width, c.x, c.y, c.value);
    const RgbImage image = emupc::render_screen(vga);
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    EXPECT_EQ(rgb(image.at(c.x, c.y)), c.colour);
    const unsigned nx = c.x ? c.x - 1 : c.x + 1;
    EXPECT_EQ(rgb(image.at(nx, c.y)), "000000") << "the cleared neighbour";
  }
}

TEST(Render, ProgramsColoursAndAddressingTakeEffect) {
  auto m = machine(AdapterKind::vga, 0x12);
  VgaCore& vga = *m->vga();
  // Through the CPU as the plane decoder writes: map mask per plane, then the bytes.
  for (uint8_t plane = 0; plane < 4; ++plane) {
    m->out16(0x3C4, uint16_t((1u << plane) << 8 | 0x02));
    m->write8(0xA000, 80, plane == 1 || plane == 3 ? 0xF0 : 0x00);  // line 1: value 0Ah
  }
  m->in8(0x3DA);
  m->out8(0x3C0, 0x0A);
  m->out8(0x3C0, 0x21);  // palette 0Ah := 21h
  m->out8(0x3C0, 0x20);
  m->out8(0x3C8, 0x21);
  for (uint8_t v : {0x3F, 0x20, 0x01}) m->out8(0x3C9, v);
  RgbImage image = emupc::render_screen(vga);
  EXPECT_EQ(rgb(image.at(0, 1)), "FF8204");
  EXPECT_EQ(rgb(image.at(4, 1)), "000000");

  // The start address moves the picture up a line.
  m->out16(0x3D4, 0x500D);
  image = emupc::render_screen(vga);
  EXPECT_EQ(rgb(image.at(0, 0)), "FF8204");

  // Horizontal panning by 2 pixels.
  m->in8(0x3DA);
  m->out8(0x3C0, 0x33);
  m->out8(0x3C0, 0x02);
  image = emupc::render_screen(vga);
  EXPECT_EQ(rgb(image.at(1, 0)), "FF8204");
  EXPECT_EQ(rgb(image.at(2, 0)), "000000");

  // Mode 13h: the pixel mask selects the DAC colour.
  bios(*m, 0x0013);
  m->write8(0xA000, 0, 0x2A);
  m->out8(0x3C6, 0x0F);
  image = emupc::render_screen(vga);
  EXPECT_EQ(rgb(image.at(0, 0)), "55FF55") << "colour 0Ah of the default table";
}

TEST(Render, BlankingShowsBlack) {
  struct Case {
    const char* name;
    AdapterKind adapter;
    uint8_t mode;
  };
  for (const Case& c :
       {Case{"vga", AdapterKind::vga, 0x12}, Case{"ega", AdapterKind::ega_colour, 0x10}}) {
    SCOPED_TRACE(c.name);
    auto m = machine(c.adapter, c.mode);
    VgaCore& vga = *m->vga();
    poke_pixel(vga, c.mode, 640, 10, 10, 0x0F);
    auto lit = [&] { return emupc::render_screen(vga).at(10, 10) != Rgb8{}; };
    ASSERT_TRUE(lit());
    m->in8(0x3DA);
    m->out8(0x3C0, 0x00);  // palette address source clear
    EXPECT_FALSE(lit());
    m->in8(0x3DA);
    m->out8(0x3C0, 0x20);
    EXPECT_TRUE(lit());
    m->out16(0x3C4, 0x0100);  // sequencer in synchronous reset
    EXPECT_FALSE(lit());
    m->out16(0x3C4, 0x0300);
    EXPECT_TRUE(lit());
    if (c.adapter == AdapterKind::vga) {
      bios(*m, 0x1201, 0x0036);  // screen off
      EXPECT_FALSE(lit());
      bios(*m, 0x1200, 0x0036);
      EXPECT_TRUE(lit());
    }
  }
}

TEST(Render, TextScreenStateAfterARestore) {
  // What the screen restoration does: mode set, cursor shape, clear in an attribute.
  auto m = machine(AdapterKind::vga, 0x12);
  bios(*m, 0x0003);
  bios(*m, 0x0100, 0, 0x0007);
  bios(*m, 0x0600, 0x1E00, 0x0000, 0x184F);
  emupc::TextScreen s = emupc::read_text_screen(*m);
  EXPECT_EQ(s.bios_mode, 0x03);
  EXPECT_TRUE(s.text);
  EXPECT_EQ(s.columns, 80u);
  EXPECT_EQ(s.rows, 25u);
  EXPECT_TRUE(s.blank_in(0x1E));
  EXPECT_FALSE(s.blank_in(0x07));
  EXPECT_EQ(s.cursor_first_line, 0x00);
  EXPECT_EQ(s.cursor_last_line, 0x0F);
  EXPECT_EQ(s.cursor_row, 0u);
  EXPECT_EQ(s.cursor_column, 0u);
  // Each cell shows its background: blue.
  const RgbImage image = emupc::render_screen(*m->vga());
  EXPECT_EQ(image.width, 720u);
  EXPECT_EQ(image.height, 400u);
  EXPECT_EQ(rgb(image.at(719, 399)), "0000AA");

  m->write16(0xB800, 2 * (24 * 80 + 79), 0x4F21);
  bios(*m, 0x0200, 0, 0, 0x1805);
  s = emupc::read_text_screen(*m);
  EXPECT_EQ(s.cell(24, 79), 0x4F21);
  EXPECT_FALSE(s.blank_in(0x1E));
  EXPECT_EQ(s.cursor_row, 24u);
  EXPECT_EQ(s.cursor_column, 5u);

  bios(*m, 0x0012);
  EXPECT_FALSE(emupc::read_text_screen(*m).text);

  // The system BIOS's cards: from the data area and the text buffer.
  MachineConfig mda;
  mda.adapter = AdapterKind::mda;
  mda.screen_lines = {"A>"};
  Machine plain(mda);
  s = emupc::read_text_screen(plain);
  EXPECT_EQ(s.bios_mode, 0x07);
  EXPECT_EQ(s.cell(0, 1), 0x073E);
  EXPECT_EQ(s.cursor_row, 1u);
}

TEST(Render, SavesAnRgbPng) {
  auto m = machine(AdapterKind::vga, 0x0D);
  poke_pixel(*m->vga(), 0x0D, 320, 319, 199, 0x0E);
  const RgbImage image = emupc::render_screen(*m->vga());
  const std::string path =
      (std::filesystem::temp_directory_path() / "emupc_render_test.png").string();
  emupc::save_png(image, path);

  png_image back{};
  back.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&back, path.c_str())) << back.message;
  back.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(back));
  ASSERT_TRUE(png_image_finish_read(&back, nullptr, pixels.data(), 0, nullptr));
  EXPECT_EQ(back.width, 320u);
  EXPECT_EQ(back.height, 200u);
  const size_t last = (size_t(199) * 320 + 319) * 3;
  EXPECT_EQ(pixels[last], 0xFF);
  EXPECT_EQ(pixels[last + 1], 0xFF);
  EXPECT_EQ(pixels[last + 2], 0x55);
  std::filesystem::remove(path);

  EXPECT_THROW(emupc::save_png(image, "/nonexistent-dir/x.png"), std::runtime_error);
}

}  // namespace

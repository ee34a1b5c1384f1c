// The video BIOS of the emulated PC: its answers per adapter, the VGA's state table,
// the cell under the cursor, and the configurations no BIOS can produce. Values marked
// "DOSBox" were measured with a probe program under DOSBox 0.74.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <utility>

#include "emupc/bios/bios_data.h"
#include "emupc/bios/video_bios.h"
#include "emupc/dos/dos.h"
#include "emupc/machine.h"
#include "emupc/vga/core.h"
#include "tests/support/emupc.h"

namespace {

using emupc::AdapterKind;
using emupc::Machine;
using emupc::MachineConfig;
using namespace emupc_support;

// ---------------------------------------------------------------------------------
// BIOS

struct BiosCase {
  const char* name;
  AdapterKind adapter;
  std::optional<uint8_t> start_mode;
  uint8_t rows_dl;        // AX=1130h with DL = 0: 0 when no EGA/VGA BIOS answers
  uint16_t height_cx;     // AX=1130h with CX = 9ABCh: unchanged without EGA/VGA BIOS
  uint8_t state_al;       // AX=1B00h: 1Bh on VGA, 00h left otherwise
  uint16_t video_state;   // AH=0Fh: AH = columns, AL = mode
  uint16_t crtc;          // 0040:0063
  uint8_t ega_info;       // 0040:0087
  uint8_t vga_flags;      // 0040:0089
  uint16_t cursor_shape;  // AH=03h, CX
  bool video_rom;         // 55h AAh at C000:0000
};

// DOSBox's machines cga, hercules, ega and vgaonly give the same answers except where
// it models the EGA BIOS on every card: it leaves 0040:0084-0089 filled (60h at 0087)
// on CGA and Hercules too, and it sets cursor 0607h in mode 07h. Real MDA, CGA and
// Hercules BIOSes know nothing of those bytes, and mode 07h sets 0B0Ch.
const BiosCase bios_cases[] = {
    {"none", AdapterKind::none, {}, 0, 0x9ABC, 0x00, 0x0000, 0x0000, 0x00, 0x00, 0x0000, false},
    {"mda", AdapterKind::mda, {}, 0, 0x9ABC, 0x00, 0x5007, 0x3B4, 0x00, 0x00, 0x0B0C, false},
    {"cga", AdapterKind::cga, {}, 0, 0x9ABC, 0x00, 0x5003, 0x3D4, 0x00, 0x00, 0x0607, false},
    {"hercules", AdapterKind::hercules, {}, 0, 0x9ABC, 0x00, 0x5007, 0x3B4, 0, 0, 0x0B0C, false},
    {"ega", AdapterKind::ega_colour, {}, 24, 14, 0x00, 0x5003, 0x3D4, 0x60, 0x00, 0x0607, true},
    {"ega10", AdapterKind::ega_colour, 0x10, 24, 14, 0x00, 0x5010, 0x3D4, 0x60, 0, 0x0607, true},
    {"egamono", AdapterKind::ega_mono, {}, 24, 14, 0x00, 0x5007, 0x3B4, 0x62, 0, 0x0B0C, true},
    {"vga", AdapterKind::vga, {}, 24, 16, 0x1B, 0x5003, 0x3D4, 0x60, 0x51, 0x0607, true},
    {"vga83", AdapterKind::vga, 0x83, 24, 16, 0x1B, 0x5083, 0x3D4, 0xE0, 0x51, 0x0607, true},
    {"vga12", AdapterKind::vga, 0x12, 29, 16, 0x1B, 0x5012, 0x3D4, 0x60, 0x51, 0x0607, true},
    {"vga07", AdapterKind::vga, 0x07, 24, 16, 0x1B, 0x5007, 0x3B4, 0x60, 0x51, 0x0B0C, true},
};

TEST(VideoBios, AnswersPerAdapter) {
  for (const BiosCase& c : bios_cases) {
    SCOPED_TRACE(c.name);
    MachineConfig config;
    config.adapter = c.adapter;
    config.start_mode = c.start_mode;
    Machine m(config);
    const uint16_t buffer = m.dos().load(exe_of(pattern(64))).image_segment;

    Regs r{};
    r.ax = 0x1130;
    r.cx = 0x9ABC;
    r.es = 0x1234;
    r.bp = 0x5678;
    m.int_call(0x10, r);
    EXPECT_EQ(r.dl, c.rows_dl);
    EXPECT_EQ(r.cx, c.height_cx);
    EXPECT_EQ(r.ax, 0x1130);
    if (c.video_rom) {
      EXPECT_EQ(r.es, 0xC000) << "BH = 0: the INT 1Fh font in the video ROM";
      EXPECT_EQ(r.bp, emupc::VideoBios::font_8x8_upper);
    } else {
      EXPECT_EQ(r.es, 0x1234);
      EXPECT_EQ(r.bp, 0x5678);
    }

    m.memory().fill(at(buffer), 64, 0xF6);
    r = Regs{};
    r.ax = 0x1B00;
    r.es = buffer;
    m.int_call(0x10, r);
    EXPECT_EQ(r.al, c.state_al);
    EXPECT_EQ(m.memory().read8(at(buffer)) == 0xF6, c.state_al != 0x1B)
        << "only a VGA BIOS fills the table";

    r = Regs{};
    r.ah = 0x0F;
    r.bx = 0xFFFF;
    m.int_call(0x10, r);
    EXPECT_EQ(r.ax, c.video_state);
    EXPECT_EQ(r.bh, 0);
    EXPECT_EQ(r.bl, 0xFF);

    r = Regs{};
    r.ah = 0x03;
    m.int_call(0x10, r);
    EXPECT_EQ(r.cx, c.cursor_shape);
    EXPECT_EQ(r.dx, c.adapter == AdapterKind::none ? 0 : 0x0100) << "below the prompt line";

    const emupc::Memory& mem = m.memory();
    EXPECT_EQ(mem.read16(emupc::bda::linear + emupc::bda::crtc_port), c.crtc);
    EXPECT_EQ(mem.read8(emupc::bda::linear + emupc::bda::ega_info), c.ega_info);
    EXPECT_EQ(mem.read8(emupc::bda::linear + emupc::bda::vga_flags), c.vga_flags);
    EXPECT_EQ(mem.read16(0xC0000) == 0xAA55, c.video_rom);
    if (!c.video_rom) {
      EXPECT_EQ(mem.read16(0xC0000), 0xFFFF) << "an empty ROM socket";
    }

    // The keyboard BIOS does not know the resident program's request.
    r = Regs{};
    r.ax = 0x5356;
    r.cx = 0x1111;
    m.int_call(0x16, r);
    EXPECT_EQ(r.ax, 0x5356);
    EXPECT_EQ(r.cx, 0x1111);
  }
}

TEST(VideoBios, VgaStateTableDescribesTheMode) {
  struct Case {
    uint8_t mode;
    uint16_t colours;  // word 27h (DOSBox)
    uint8_t rows;      // byte 22h
    uint16_t height;   // word 23h
    uint8_t pages;     // byte 29h
    uint8_t lines;     // byte 2Ah
  };
  const Case cases[] = {
      {0x03, 16, 25, 16, 8, 2}, {0x04, 4, 25, 8, 1, 0},  {0x06, 2, 25, 8, 1, 0},
      {0x07, 1, 25, 16, 8, 2},  {0x0D, 16, 25, 8, 8, 0}, {0x0F, 2, 25, 14, 2, 1},
      {0x10, 16, 25, 14, 2, 1}, {0x11, 2, 30, 16, 1, 3}, {0x12, 16, 30, 16, 1, 3},
      {0x13, 256, 25, 8, 1, 0},
  };
  for (const Case& c : cases) {
    MachineConfig config;
    config.start_mode = c.mode;
    Machine m(config);
    const uint16_t buffer = m.dos().load(exe_of(pattern(64))).image_segment;
    Regs r{};
    r.ax = 0x1B00;
    r.es = buffer;
    r.di = 0;
    m.int_call(0x10, r);
    const emupc::Memory& mem = m.memory();
    const uint32_t t = at(buffer);
    EXPECT_EQ(mem.read8(t + 0x04), c.mode);
    EXPECT_EQ(mem.read16(t + 0x27), c.colours) << int(c.mode);
    EXPECT_EQ(mem.read8(t + 0x22), c.rows) << int(c.mode);
    EXPECT_EQ(mem.read16(t + 0x23), c.height) << int(c.mode);
    EXPECT_EQ(mem.read8(t + 0x29), c.pages) << int(c.mode);
    EXPECT_EQ(mem.read8(t + 0x2A), c.lines) << int(c.mode);
    EXPECT_EQ(mem.read16(t + 0x1E), c.mode == 0x07 || c.mode == 0x0F ? 0x3B4 : 0x3D4);
    const FarPtr table = mem.far_read_pointer(buffer, 0);
    EXPECT_EQ(mem.read8(emupc::Memory::linear(table)), 0xFF) << "modes 00h-07h supported";
    EXPECT_EQ(mem.read8(emupc::Memory::linear(table) + 2), 0x0F) << "modes 10h-13h supported";
  }
}

TEST(VideoBios, ReadsTheCellUnderTheCursor) {
  struct Case {
    AdapterKind adapter;
    uint8_t row, column;
    uint8_t character;
  };
  const Case cases[] = {
      {AdapterKind::vga, 0, 3, '>'},   {AdapterKind::vga, 1, 0, 'X'},
      {AdapterKind::vga, 1, 5, ' '},   {AdapterKind::mda, 0, 0, 'C'},
      {AdapterKind::cga, 24, 79, ' '}, {AdapterKind::ega_mono, 1, 1, 'Y'},
  };
  for (const Case& c : cases) {
    MachineConfig config;
    config.adapter = c.adapter;
    config.screen_lines = {"C:\\>DIR", "XY"};
    config.screen_attribute = 0x1E;
    config.cursor_row = c.row;
    config.cursor_column = c.column;
    Machine m(config);
    Regs r{};
    r.ah = 0x08;
    m.int_call(0x10, r);
    EXPECT_EQ(r.al, c.character) << emupc::adapter_name(c.adapter);
    EXPECT_EQ(r.ah, 0x1E) << emupc::adapter_name(c.adapter);
  }
}

// AX=1111h, 1112h, 1114h in a text mode: the ROM font of that height, and the mode's
// scan lines (400 on a VGA, 350 on an EGA) counted again in rows of it. An EGA has no
// 8x16 font.
TEST(VideoBios, LoadsARomFontAndCountsTheRowsAgain) {
  struct Case {
    AdapterKind adapter;
    uint16_t ax;
    uint8_t rows_minus_1;
    uint8_t height;
  };
  const Case cases[] = {
      {AdapterKind::vga, 0x1112, 49, 8},         {AdapterKind::vga, 0x1111, 27, 14},
      {AdapterKind::vga, 0x1114, 24, 16},        {AdapterKind::ega_colour, 0x1112, 42, 8},
      {AdapterKind::ega_colour, 0x1114, 24, 14}, {AdapterKind::ega_mono, 0x1112, 42, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(emupc::adapter_name(c.adapter));
    SCOPED_TRACE(c.ax);
    MachineConfig config;
    config.adapter = c.adapter;
    Machine m(config);
    Regs r{};
    r.ax = c.ax;
    r.bl = 0;
    m.int_call(0x10, r);
    Regs q{};
    q.ax = 0x1130;
    m.int_call(0x10, q);
    EXPECT_EQ(q.dl, c.rows_minus_1);
    EXPECT_EQ(q.cx, c.height);
    EXPECT_EQ(m.vga()->crtc().peek(0x09) & 0x1F, c.height - 1) << "maximum scan line";
  }

  // A machine can start so, with the operator's lines on the screen of 50 rows.
  MachineConfig config;
  config.text_font_height = 8;
  config.screen_lines = {"C:\\>MODE CON LINES=50"};
  Machine m(config);
  EXPECT_EQ(m.memory().read8(emupc::bda::linear + emupc::bda::rows_minus_1), 49);
  EXPECT_EQ(m.memory().read8(0xB8000), 'C');
  EXPECT_EQ(m.memory().read16(0xB8000 + 2 * (80 * 50 - 1)), 0x0720) << "the last cell";
  for (auto [adapter, height] : {std::pair{AdapterKind::ega_colour, uint8_t(16)},
                                 {AdapterKind::cga, uint8_t(8)},
                                 {AdapterKind::vga, uint8_t(12)}}) {
    MachineConfig bad;
    bad.adapter = adapter;
    bad.text_font_height = height;
    EXPECT_THROW(Machine{bad}, std::invalid_argument) << emupc::adapter_name(adapter);
  }
}

TEST(VideoBios, RefusesConfigurationsNoBiosCanProduce) {
  for (auto [adapter, mode] : {std::pair{AdapterKind::cga, uint8_t(0x07)},
                               {AdapterKind::mda, uint8_t(0x03)},
                               {AdapterKind::cga, uint8_t(0x83)},
                               {AdapterKind::ega_colour, uint8_t(0x12)},
                               {AdapterKind::ega_mono, uint8_t(0x03)}}) {
    MachineConfig config;
    config.adapter = adapter;
    config.start_mode = mode;
    EXPECT_THROW(Machine{config}, std::invalid_argument) << emupc::adapter_name(adapter);
  }
}

}  // namespace

// Every mode number that the super-VGA mode tables give a chipset is one its unit's BIOS
// sets: the mode's colours match the table's, it holds a picture of the row's size
// (the same width, at least the height), video memory is cleared and the renderer shows
// the mode's geometry. On each unit a 1024x768 16-colour picture, written plane by
// plane through one running address from A000h on into B000h, is shown in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "adapter/mode_tables.h"
#include "emupc/vga_core.h"
#include "emupc/vga_render.h"
#include "tests/support/svga_probes.h"

namespace {

using namespace svga_support;
namespace id = format::chipset;

struct Unit {
  const char* name;
  ChipsetKind kind;
  uint8_t chipset_id;
  unsigned memory_kb;
  uint16_t mode_call;  // AX of the BIOS's own mode call (BL = mode), 0 for none
};

constexpr Unit units[] = {
    {"Trident", ChipsetKind::trident, id::trident, 1024, 0},
    {"EverexTrident", ChipsetKind::everex_trident, id::trident, 1024, 0x0070},
    {"Paradise", ChipsetKind::paradise, id::paradise, 512, 0},
    {"Et3000", ChipsetKind::et3000, id::et3000, 512, 0},
    {"Et4000", ChipsetKind::et4000, id::et4000, 1024, 0},
};

struct ModeCase {
  Unit unit;
  uint16_t width, height, colours;
  uint8_t mode;
  bool own_call;  // set through the BIOS's own mode call rather than AH=00h
};

void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.unit.name << " " << c.width << "x" << c.height << "x" << c.colours;
}

std::vector<ModeCase> mode_cases() {
  std::vector<ModeCase> cases;
  for (const Unit& u : units)
    for (const auto& [table, colours] : {std::pair{table_256, 256}, {table_16, 16}})
      for (unsigned i = 0; i < table.count; ++i) {
        const ModeRow& row = table.rows[i];
        const uint8_t mode = row.mode[u.chipset_id];
        if (mode == no_mode) continue;
        cases.push_back({u, row.width, row.height, uint16_t(colours), mode, false});
        if (u.mode_call) cases.push_back({u, row.width, row.height, uint16_t(colours), mode, true});
      }
  return cases;
}

void set_mode(Machine& m, const Unit& u, uint8_t mode, bool own_call) {
  if (own_call) {
    int10(m, u.mode_call, mode);
  } else {
    int10(m, mode);
  }
}

class ChipsetModes : public testing::TestWithParam<ModeCase> {};

TEST_P(ChipsetModes, TheUnitsBiosSetsTheTablesModeWithRoomForThePicture) {
  const ModeCase& c = GetParam();
  auto m = machine_with(c.unit.kind, c.unit.memory_kb);
  emupc::VgaCore& vga = *m->vga();
  for (uint32_t a = 0; a < vga.memory().linear_bytes(); a += 4099)
    vga.memory().poke_linear(a, 0xF6);

  set_mode(*m, c.unit, c.mode, c.own_call);
  ASSERT_TRUE(vga.svga_mode().has_value()) << "mode " << std::hex << int(c.mode);
  const emupc::SvgaMode& mode = *vga.svga_mode();
  EXPECT_EQ(mode.number, c.mode);
  EXPECT_EQ(mode.colours, c.colours);
  EXPECT_EQ(mode.width, c.width);
  EXPECT_GE(mode.height, c.height);
  EXPECT_EQ(int10(*m, 0x0F00).al, c.mode);
  EXPECT_EQ(vga.memory().packed(), c.colours == 256);
  EXPECT_EQ(vga.graphics().shift_256(), c.colours == 256);
  for (uint32_t a = 0; a < vga.memory().linear_bytes(); a += 4099)
    ASSERT_EQ(vga.memory().peek_linear(a), 0x00) << "byte " << a << " not cleared";

  const emupc::RgbImage image = emupc::render_screen(vga);
  EXPECT_EQ(image.width, mode.width);
  EXPECT_EQ(image.height, mode.height);
}

INSTANTIATE_TEST_SUITE_P(Units, ChipsetModes, testing::ValuesIn(mode_cases()),
                         [](const testing::TestParamInfo<ModeCase>& i) {
                           const ModeCase& c = i.param;
                           return std::string(c.unit.name) + "_" + std::to_string(c.width) + "x" +
                                  std::to_string(c.height) + "x" + std::to_string(c.colours) +
                                  (c.own_call ? "_OwnCall" : "");
                         });

void PrintTo(const Unit& u, std::ostream* os) { *os << u.name; }

class ChipsetPlanes : public testing::TestWithParam<Unit> {};

// Pixel (x, y) gets colour (x / 8 + y) AND 0Fh on the lines written (four near the top,
// eight about the 64K boundary, which line 512 starts on, and four at the bottom); the
// attribute palette sends colour k to DAC entry 16 + k.
TEST_P(ChipsetPlanes, A1024x768PictureRunsFromA000hIntoB000hAndIsShownInPlace) {
  const Unit& u = GetParam();
  auto m = machine_with(u.kind, u.memory_kb);
  const uint8_t mode = find_mode(table_16, 1024, 768, u.chipset_id);
  int10(*m, mode);
  ASSERT_TRUE(m->vga()->svga_mode().has_value());

  const std::vector<unsigned> lines = {0,   1,   2,   3,   508, 509, 510, 511,
                                       512, 513, 514, 515, 764, 765, 766, 767};
  auto colour = [](unsigned x, unsigned y) { return (x / 8 + y) & 0x0F; };
  for (unsigned plane = 0; plane < 4; ++plane) {
    m->out16(0x3C4, uint16_t((1u << plane) << 8 | 0x02));
    for (unsigned y : lines)
      for (unsigned col = 0; col < 128; ++col) {
        const uint32_t at = y * 128 + col;
        m->write8(uint16_t(0xA000 + (at >> 16) * 0x1000), uint16_t(at),
                  (colour(col * 8, y) >> plane & 1) ? 0xFF : 0x00);
      }
  }
  m->out16(0x3C4, 0x0F02);
  m->in8(0x3DA);
  for (unsigned k = 0; k < 16; ++k) {
    m->out8(0x3C0, uint8_t(k));
    m->out8(0x3C0, uint8_t(16 + k));
  }
  m->out8(0x3C0, 0x20);
  for (unsigned k = 0; k < 16; ++k) {  // DAC 16 + k: red 4k, blue 63 - 4k
    m->out8(0x3C8, uint8_t(16 + k));
    m->out8(0x3C9, uint8_t(4 * k));
    m->out8(0x3C9, 0);
    m->out8(0x3C9, uint8_t(63 - 4 * k));
  }
  const emupc::RgbImage image = emupc::render_screen(*m->vga());
  ASSERT_EQ(image.width, 1024u);
  ASSERT_EQ(image.height, 768u);
  for (unsigned y : lines)
    for (unsigned x = 0; x < 1024; x += 37) {
      const unsigned k = colour(x, y);
      ASSERT_EQ(image.at(x, y).r, emupc::dac6_to_8(uint8_t(4 * k))) << x << "," << y;
      ASSERT_EQ(image.at(x, y).b, emupc::dac6_to_8(uint8_t(63 - 4 * k))) << x << "," << y;
    }
  EXPECT_EQ(image.at(100, 600).b, emupc::dac6_to_8(63)) << "a line not written: colour 0";
}

INSTANTIATE_TEST_SUITE_P(Units, ChipsetPlanes, testing::ValuesIn(units),
                         [](const testing::TestParamInfo<Unit>& i) { return i.param.name; });

}  // namespace

// Every mode number the super-VGA mode tables give a chipset is one its card's BIOS
// sets, through AH=00h and through the BIOS's own mode call where it has one: in the
// size the tables name it for (the largest, where sizes share a number) and the
// colours of its table, with video memory cleared, and the renderer shows it at that
// geometry. The Everex and Video Seven BIOSes set their modes through their own calls
// only; a BIOS refuses a mode its card's memory cannot show. On the cards whose window
// runs on into B000h, a 1024x768 16-colour picture written plane by plane through one
// running address from A000h is shown in place.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "adapter/mode_tables.h"
#include "emupc/vga/core.h"
#include "emupc/vga/render.h"
#include "tests/support/svga_probes.h"

namespace {

using namespace svga_support;
namespace id = format::chipset;

struct ModeCard {
  SvgaCard card;      // with the most memory it holds
  bool sets_by_ah00;  // AH=00h sets the card's own modes
  uint16_t own_call;  // AX of the BIOS's own mode call (BL = mode), 0 for none
};

const ModeCard cards[] = {
    {{"ATI", ChipsetKind::ati, 1024, id::ati}, true, 0},
    {{"Everex", ChipsetKind::everex, 512, id::everex}, false, 0x0070},
    {{"Trident", ChipsetKind::trident, 1024, id::trident}, true, 0},
    {{"Everex_Trident", ChipsetKind::everex_trident, 1024, id::trident}, true, 0x0070},
    {{"Video_Seven", ChipsetKind::video_seven, 1024, id::video_seven}, false, 0x6F05},
    {{"Paradise", ChipsetKind::paradise, 512, id::paradise}, true, 0},
    {{"Chips_and_Technologies", ChipsetKind::chips, 1024, id::chips}, true, 0},
    {{"ET3000", ChipsetKind::et3000, 512, id::et3000}, true, 0},
    {{"ET4000", ChipsetKind::et4000, 1024, id::et4000}, true, 0},
    {{"Ahead_A", ChipsetKind::ahead_a, 512, id::ahead_a}, true, 0},
    {{"Ahead_B", ChipsetKind::ahead_b, 1024, id::ahead_b}, true, 0},
    {{"Oak", ChipsetKind::oak, 512, id::oak}, true, 0},
};

struct Size {
  uint16_t width, height;
};

struct ModeCase {
  ModeCard card;
  uint8_t number;
  uint16_t colours;
  uint16_t width, height;  // of the last row naming the number, the largest
  std::vector<Size> rows;  // every row that names it
  bool own_call;           // set through the BIOS's own mode call rather than AH=00h
  std::string name;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

// One case for each mode number of a card's column in the two tables and each way its
// BIOS sets it; a number that several rows share stands for the last of them.
std::vector<ModeCase> mode_cases() {
  std::vector<ModeCase> numbers;
  for (const ModeCard& card : cards) {
    for (const auto& [table, colours] : {std::pair{table_256, 256}, std::pair{table_16, 16}}) {
      for (uint8_t i = 0; i < table.count; ++i) {
        const ModeRow& row = table.rows[i];
        const uint8_t number = row.mode[card.card.chipset_id];
        if (number == no_mode) continue;
        ModeCase* found = nullptr;
        for (ModeCase& c : numbers)
          if (c.card.card.kind == card.card.kind && c.number == number) found = &c;
        if (!found)
          found =
              &numbers.emplace_back(ModeCase{card, number, uint16_t(colours), 0, 0, {}, false, ""});
        EXPECT_EQ(found->colours, colours) << card.card.name << " mode " << int(number);
        found->width = row.width;
        found->height = row.height;
        found->rows.push_back({row.width, row.height});
      }
    }
  }
  std::vector<ModeCase> out;
  for (const ModeCase& c : numbers) {
    char text[64];
    std::snprintf(text, sizeof text, "%s_%02Xh_%ux%ux%u", c.card.card.name, c.number, c.width,
                  c.height, c.colours);
    const bool both = c.card.sets_by_ah00 && c.card.own_call;
    if (c.card.sets_by_ah00) {
      out.push_back(c);
      out.back().name = std::string(text) + (both ? "_AH00h" : "");
    }
    if (c.card.own_call) {
      out.push_back(c);
      out.back().own_call = true;
      out.back().name = std::string(text) + (both ? "_own_call" : "");
    }
  }
  return out;
}

class SvgaModes : public testing::TestWithParam<ModeCase> {};

TEST_P(SvgaModes, TheBiosSetsTheModeClearedAndTheRendererShowsItsGeometry) {
  const ModeCase& c = GetParam();
  const auto m = machine_with(c.card.card);
  emupc::VgaCore& vga = *m->vga();
  emupc::VgaMemory& vram = vga.memory();
  for (uint32_t a = 0; a < vram.linear_bytes(); a += 4099) vram.poke_linear(a, 0xF6);

  Regs r{};
  if (c.own_call) {
    r.ax = c.card.own_call;
    r.bl = c.number;
  } else {
    r.ax = c.number;
  }
  m->int_call(0x10, r);

  EXPECT_EQ(m->read8(0x0040, 0x0049), c.number) << "the BIOS data area's mode";
  EXPECT_EQ(int10(*m, 0x0F00).al, c.number);
  ASSERT_TRUE(vga.svga_mode().has_value()) << "mode " << std::hex << int(c.number);
  const emupc::SvgaMode& mode = *vga.svga_mode();
  EXPECT_EQ(mode.number, c.number);
  EXPECT_EQ(mode.width, c.width);
  EXPECT_EQ(mode.height, c.height);
  for (const Size& row : c.rows) {
    EXPECT_EQ(mode.width, row.width) << "every row naming the number";
    EXPECT_GE(mode.height, row.height) << "room for every row's picture";
  }
  EXPECT_EQ(mode.colours, c.colours);
  EXPECT_EQ(vram.packed(), c.colours == 256);
  EXPECT_EQ(vga.graphics().shift_256(), c.colours == 256);
  for (uint32_t a = 0; a < vram.linear_bytes(); a += 4099)
    ASSERT_EQ(vram.peek_linear(a), 0x00) << "byte " << a << " not cleared";

  // One pixel of colour 1 in the bottom right-hand corner, and nothing else.
  const unsigned x = c.width - 1u, y = c.height - 1u;
  if (c.colours == 256) {
    vram.poke_linear(y * c.width + x, 0x01);
  } else {
    vram.poke(0, y * (c.width / 8u) + x / 8, 0x01);
  }
  const emupc::RgbImage image = emupc::render_screen(vga);
  ASSERT_EQ(image.width, c.width);
  ASSERT_EQ(image.height, c.height);
  const emupc::Rgb8 corner = image.at(x, y), before = image.at(x - 1, y);
  EXPECT_NE(corner.r | corner.g | corner.b, 0) << "the corner pixel shows colour 1";
  EXPECT_EQ(before.r | before.g | before.b, 0) << "its neighbour stays black";
}

INSTANTIATE_TEST_SUITE_P(Cards, SvgaModes, testing::ValuesIn(mode_cases()),
                         [](const auto& tp) { return tp.param.name; });

// The cards whose 1024x768 16-colour mode is set through AH=00h, with the window that
// its BIOS maps: the 64K at A000h, the rest of each plane through the bank registers,
// or (the Ahead A, which has no bank for the second 64K of a plane) the 128K at
// A0000h-BFFFFh.
struct PlaneCard {
  ModeCard card;
  bool window_128k;
};

void PrintTo(const PlaneCard& c, std::ostream* os) { *os << c.card.card.name; }

std::vector<PlaneCard> plane_cards() {
  std::vector<PlaneCard> out;
  for (const ModeCard& c : cards)
    for (const auto& [kind, window_128k] : {std::pair{ChipsetKind::trident, false},
                                            {ChipsetKind::everex_trident, false},
                                            {ChipsetKind::paradise, false},
                                            {ChipsetKind::et3000, false},
                                            {ChipsetKind::et4000, false},
                                            {ChipsetKind::ahead_a, true}})
      if (c.card.kind == kind) out.push_back({c, window_128k});
  return out;
}

class ChipsetPlanes : public testing::TestWithParam<PlaneCard> {};

// Pixel (x, y) gets colour (x / 8 + y) AND 0Fh on the lines written (four near the top,
// eight about the 64K boundary, which line 512 starts on, and four at the bottom); the
// attribute palette sends colour k to DAC entry 16 + k.
TEST_P(ChipsetPlanes, A1024x768PictureReachesPastTheFirst64KAndIsShownInPlace) {
  const ModeCard& c = GetParam().card;
  const bool window_128k = GetParam().window_128k;
  auto m = machine_with(c.card);
  const uint8_t mode = find_mode(table_16, 1024, 768, c.card.chipset_id);
  int10(*m, mode);
  ASSERT_TRUE(m->vga()->svga_mode().has_value());
  EXPECT_EQ(m->vga()->graphics().window_end(), window_128k ? 0xC0000u : 0xB0000u);

  const std::vector<unsigned> lines = {0,   1,   2,   3,   508, 509, 510, 511,
                                       512, 513, 514, 515, 764, 765, 766, 767};
  auto colour = [](unsigned x, unsigned y) { return (x / 8 + y) & 0x0F; };
  for (unsigned plane = 0; plane < 4; ++plane) {
    m->out16(0x3C4, uint16_t((1u << plane) << 8 | 0x02));
    for (unsigned y : lines)
      for (unsigned col = 0; col < 128; ++col) {
        const uint32_t at = y * 128 + col;
        const uint8_t value = (colour(col * 8, y) >> plane & 1) ? 0xFF : 0x00;
        if (window_128k) {
          m->write8(uint16_t(0xA000 + (at >> 16) * 0x1000), uint16_t(at), value);
        } else {
          select_bank(*m, c.card.chipset_id, at >> 16);
          m->write8(0xA000, uint16_t(at), value);
        }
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

INSTANTIATE_TEST_SUITE_P(Cards, ChipsetPlanes, testing::ValuesIn(plane_cards()),
                         [](const auto& tp) { return std::string(tp.param.card.card.name); });

// Calls that set no mode, and one that sets the standard mode of an Everex number.
struct RefusalCase {
  const char* name;
  SvgaCard card;
  uint16_t ax;
  uint8_t bl;
  uint8_t mode_after;  // 0040:0049
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ModeRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(ModeRefusal, TheBiosLeavesTheModeOrSetsTheStandardOne) {
  const RefusalCase& c = GetParam();
  const auto m = machine_with(c.card);
  Regs r{};
  r.ax = c.ax;
  r.bl = c.bl;
  m->int_call(0x10, r);
  EXPECT_EQ(m->read8(0x0040, 0x0049), c.mode_after);
  EXPECT_EQ(m->vga()->svga_mode().has_value(), c.mode_after >= 0x14);
}

const RefusalCase refusal_cases[] = {
    {"Everex_AH00h_does_not_set_its_640x480",
     {"Everex", ChipsetKind::everex, 512, id::everex},
     0x0030,
     0,
     0x03},
    {"Everex_AH00h_13h_is_the_standard_mode",
     {"Everex", ChipsetKind::everex, 512, id::everex},
     0x0013,
     0,
     0x13},
    {"Everex_own_call_of_an_unknown_number",
     {"Everex", ChipsetKind::everex, 512, id::everex},
     0x0070,
     0x33,
     0x03},
    {"Video_Seven_AH00h_does_not_set_its_640x480",
     {"Video_Seven", ChipsetKind::video_seven, 512, id::video_seven},
     0x0067,
     0,
     0x03},
    {"Video_Seven_own_call_sets_a_standard_mode",
     {"Video_Seven", ChipsetKind::video_seven, 512, id::video_seven},
     0x6F05,
     0x12,
     0x12},
    {"Video_Seven_chip_without_its_BIOS_has_no_mode_of_its_own",
     {"V7_without_BIOS", ChipsetKind::video_seven_registers_only, 512, id::none},
     0x0067,
     0,
     0x03},
    {"ATI_256K_refuses_640x480_in_256_colours",
     {"ATI", ChipsetKind::ati, 256, id::ati},
     0x0062,
     0,
     0x03},
    {"ATI_256K_sets_640x400_in_256_colours",
     {"ATI", ChipsetKind::ati, 256, id::ati},
     0x0061,
     0,
     0x61},
    {"Oak_256K_refuses_1024x768_in_16_colours",
     {"Oak", ChipsetKind::oak, 256, id::oak},
     0x0056,
     0,
     0x03},
};

INSTANTIATE_TEST_SUITE_P(Calls, ModeRefusal, testing::ValuesIn(refusal_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace

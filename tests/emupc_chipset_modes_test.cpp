// Every mode number the super-VGA mode tables give a chipset is one its BIOS sets, in
// the size the tables name it for (the largest, where sizes share a number) and the
// colours of its table, and the renderer shows it at that geometry. The Everex and
// Video Seven BIOSes set their modes through their own calls only; a BIOS refuses a
// mode its card's memory cannot show.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "adapter/mode_tables.h"
#include "base/payload_format.h"
#include "emupc/machine.h"
#include "emupc/vga_core.h"
#include "emupc/vga_render.h"
#include "support/svga_cards.h"

namespace {

using emupc::ChipsetKind;
using emupc::Machine;
using emupc_support::machine_with;
using emupc_support::SvgaCard;
namespace chipset = format::chipset;

// Each card with the most memory it holds.
const SvgaCard cards[] = {
    {"ATI", ChipsetKind::ati, 1024, chipset::ati},
    {"Everex", ChipsetKind::everex, 512, chipset::everex},
    {"Video_Seven", ChipsetKind::video_seven, 1024, chipset::video_seven},
    {"Chips_and_Technologies", ChipsetKind::chips, 1024, chipset::chips},
    {"Ahead_A", ChipsetKind::ahead_a, 512, chipset::ahead_a},
    {"Ahead_B", ChipsetKind::ahead_b, 1024, chipset::ahead_b},
    {"Oak", ChipsetKind::oak, 512, chipset::oak},
};

// How a card's BIOS is asked for a mode.
Regs mode_call(ChipsetKind kind, uint8_t mode) {
  Regs r{};
  if (kind == ChipsetKind::everex) {
    r.ax = 0x0070;
    r.bl = mode;
  } else if (kind == ChipsetKind::video_seven) {
    r.ax = 0x6F05;
    r.bl = mode;
  } else {
    r.ax = mode;
  }
  return r;
}

struct ModeCase {
  SvgaCard card;
  uint8_t number;
  uint16_t colours;
  uint16_t width, height;
  std::string name;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

// One case for each mode number of a card's column in the two tables; a number that
// several rows share stands for the last of them, the largest.
std::vector<ModeCase> mode_cases() {
  std::vector<ModeCase> out;
  for (const SvgaCard& card : cards) {
    for (const auto& [table, colours] : {std::pair{table_256, 256}, std::pair{table_16, 16}}) {
      for (uint8_t i = 0; i < table.count; ++i) {
        const ModeRow& row = table.rows[i];
        const uint8_t number = row.mode[card.chipset_id];
        if (number == no_mode) continue;
        ModeCase* found = nullptr;
        for (ModeCase& c : out)
          if (c.card.kind == card.kind && c.number == number) found = &c;
        if (!found) found = &out.emplace_back(ModeCase{card, number, uint16_t(colours), 0, 0, ""});
        EXPECT_EQ(found->colours, colours) << card.name << " mode " << int(number);
        found->width = row.width;
        found->height = row.height;
      }
    }
  }
  for (ModeCase& c : out) {
    char text[64];
    std::snprintf(text, sizeof text, "%s_%02Xh_%ux%ux%u", c.card.name, c.number, c.width, c.height,
                  c.colours);
    c.name = text;
  }
  return out;
}

class SvgaModes : public testing::TestWithParam<ModeCase> {};

TEST_P(SvgaModes, TheBiosSetsTheModeAndTheRendererShowsItsGeometry) {
  const ModeCase& c = GetParam();
  const auto m = machine_with(c.card);
  Regs r = mode_call(c.card.kind, c.number);
  m->int_call(0x10, r);

  EXPECT_EQ(m->read8(0x0040, 0x0049), c.number) << "the BIOS data area's mode";
  const emupc::VgaCore& vga = *m->vga();
  ASSERT_TRUE(vga.svga_mode().has_value());
  EXPECT_EQ(vga.svga_mode()->width, c.width);
  EXPECT_EQ(vga.svga_mode()->height, c.height);
  EXPECT_EQ(vga.svga_mode()->colours, c.colours);
  EXPECT_EQ(vga.memory().packed(), c.colours == 256);

  // One pixel of colour 1 in the bottom right-hand corner, and nothing else.
  const unsigned x = c.width - 1u, y = c.height - 1u;
  emupc::VgaMemory& vram = m->vga()->memory();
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
     {"Everex", ChipsetKind::everex, 512, chipset::everex},
     0x0030,
     0,
     0x03},
    {"Everex_AH00h_13h_is_the_standard_mode",
     {"Everex", ChipsetKind::everex, 512, chipset::everex},
     0x0013,
     0,
     0x13},
    {"Everex_own_call_of_an_unknown_number",
     {"Everex", ChipsetKind::everex, 512, chipset::everex},
     0x0070,
     0x33,
     0x03},
    {"Video_Seven_AH00h_does_not_set_its_640x480",
     {"Video_Seven", ChipsetKind::video_seven, 512, chipset::video_seven},
     0x0067,
     0,
     0x03},
    {"Video_Seven_own_call_sets_a_standard_mode",
     {"Video_Seven", ChipsetKind::video_seven, 512, chipset::video_seven},
     0x6F05,
     0x12,
     0x12},
    {"Video_Seven_chip_without_its_BIOS_has_no_mode_of_its_own",
     {"V7_without_BIOS", ChipsetKind::video_seven_registers_only, 512, chipset::none},
     0x0067,
     0,
     0x03},
    {"ATI_256K_refuses_640x480_in_256_colours",
     {"ATI", ChipsetKind::ati, 256, chipset::ati},
     0x0062,
     0,
     0x03},
    {"ATI_256K_sets_640x400_in_256_colours",
     {"ATI", ChipsetKind::ati, 256, chipset::ati},
     0x0061,
     0,
     0x61},
    {"Oak_256K_refuses_1024x768_in_16_colours",
     {"Oak", ChipsetKind::oak, 256, chipset::oak},
     0x0056,
     0,
     0x03},
};

INSTANTIATE_TEST_SUITE_P(Calls, ModeRefusal, testing::ValuesIn(refusal_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

}  // namespace

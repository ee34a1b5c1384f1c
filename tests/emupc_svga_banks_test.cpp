// The chipset units map 64K banks of video memory into the window at A000h through
// their own registers, as a bank routine programs them: the register value of bank 5
// on each chip, the window then reaching bank 5's bytes of linear memory in a
// 256-colour mode, banks beyond what the routine's bits reach where the chip can, and
// a 640-wide line whose copy crosses from bank 0 into bank 1 shown whole. Then the
// registers' own rules: locks, register sets, separate read and write banks.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "emupc/vga_core.h"
#include "emupc/vga_render.h"
#include "tests/support/svga_probes.h"

namespace {

using namespace svga_support;
namespace id = format::chipset;

struct Chip {
  const char* name;
  ChipsetKind kind;
  uint8_t chipset_id;
  unsigned memory_kb;
  uint8_t mode_640x480x256;
};

constexpr Chip trident{"Trident", ChipsetKind::trident, id::trident, 1024, 0x5D};
constexpr Chip everex_trident{"EverexTrident", ChipsetKind::everex_trident, id::trident, 1024,
                              0x5D};
constexpr Chip paradise{"Paradise", ChipsetKind::paradise, id::paradise, 512, 0x5F};
constexpr Chip et3000{"Et3000", ChipsetKind::et3000, id::et3000, 512, 0x2E};
constexpr Chip et4000{"Et4000", ChipsetKind::et4000, id::et4000, 1024, 0x2E};

// The bank register's value after the routine, as the unit holds it.
uint8_t bank_register(Machine& m, const Chip& chip) {
  switch (chip.chipset_id) {
    case id::trident:
      return m.vga()->sequencer().peek(0x0E);
    case id::paradise:
      return m.vga()->graphics().peek(0x09);
    default:
      return m.in8(0x3CD);
  }
}

struct BankCase {
  Chip chip;
  uint8_t bank;
  uint8_t register_value;  // what the routine leaves in the bank register
  uint8_t reached_bank;    // the 64K of linear memory the window then shows
};

void PrintTo(const BankCase& c, std::ostream* os) { *os << c.chip.name << " bank " << int(c.bank); }

const BankCase bank_cases[] = {
    // Bank 5: the routines' worked values.
    {trident, 5, 0x07, 5},
    {everex_trident, 5, 0x07, 5},
    {paradise, 5, 0x50, 5},
    {et3000, 5, 0x6D, 5},
    {et4000, 5, 0x55, 5},
    // Bank 0 on Trident writes 02h, bank 2 00h, bank 3 01h: bit 1 is inverted.
    {trident, 0, 0x02, 0},
    {trident, 2, 0x00, 2},
    {trident, 3, 0x01, 3},
    // The top of each chip's memory, and what the ET3000 cannot reach.
    {trident, 15, 0x0D, 15},
    {paradise, 7, 0x70, 7},
    {et3000, 7, 0x7F, 7},
    {et3000, 8, 0x40, 0},
    {et3000, 11, 0x5B, 3},
    {et4000, 11, 0xBB, 11},
    {et4000, 15, 0xFF, 15},
};

class ChipsetBanks : public testing::TestWithParam<BankCase> {};

TEST_P(ChipsetBanks, TheBankRegisterMapsThatBankOfLinearMemoryIntoTheWindow) {
  const BankCase& c = GetParam();
  auto m = machine_with(c.chip.kind, c.chip.memory_kb);
  Regs r{};
  r.ax = c.chip.mode_640x480x256;
  m->int_call(0x10, r);
  ASSERT_TRUE(m->vga()->memory().packed());
  select_bank(*m, c.chip.chipset_id, c.bank);
  EXPECT_EQ(bank_register(*m, c.chip), c.register_value);

  const uint32_t base = uint32_t(c.reached_bank) * 0x10000;
  m->write8(0xA000, 0x0010, 0x5A);
  m->write8(0xA000, 0xFFFF, 0xA5);
  EXPECT_EQ(m->vga()->memory().peek_linear(base + 0x0010), 0x5A);
  EXPECT_EQ(m->vga()->memory().peek_linear(base + 0xFFFF), 0xA5);
  m->vga()->memory().poke_linear(base + 0x1234, 0xC3);
  EXPECT_EQ(m->read8(0xA000, 0x1234), 0xC3) << "reads come from the same bank";
  if (c.reached_bank != 0) {
    EXPECT_EQ(m->vga()->memory().peek_linear(0x0010), 0x00);
  }
}

INSTANTIATE_TEST_SUITE_P(Units, ChipsetBanks, testing::ValuesIn(bank_cases),
                         [](const testing::TestParamInfo<BankCase>& i) {
                           return std::string(i.param.chip.name) + "Bank" +
                                  std::to_string(i.param.bank);
                         });

void PrintTo(const Chip& c, std::ostream* os) { *os << c.name; }

class ChipsetLines : public testing::TestWithParam<Chip> {};

// Line 102 of a 640-wide picture begins at byte 65280: its first 256 bytes go to bank
// 0 from offset FF00h, the other 384 to bank 1 from offset 0.
TEST_P(ChipsetLines, ALineAcrossABankBoundaryIsShownWhole) {
  const Chip& chip = GetParam();
  auto m = machine_with(chip.kind, chip.memory_kb);
  Regs r{};
  r.ax = chip.mode_640x480x256;
  m->int_call(0x10, r);
  for (unsigned k = 0; k < 256; ++k) {  // DAC colour k: red k / 4, green 63 - k / 4
    m->out8(0x3C8, uint8_t(k));
    m->out8(0x3C9, uint8_t(k / 4));
    m->out8(0x3C9, uint8_t(63 - k / 4));
    m->out8(0x3C9, 0);
  }
  auto colour_of = [](unsigned x) { return uint8_t((x * 7 + 3) & 0xFF); };
  select_bank(*m, chip.chipset_id, 0);
  for (unsigned x = 0; x < 256; ++x) m->write8(0xA000, uint16_t(0xFF00 + x), colour_of(x));
  select_bank(*m, chip.chipset_id, 1);
  for (unsigned x = 256; x < 640; ++x) m->write8(0xA000, uint16_t(x - 256), colour_of(x));

  const emupc::RgbImage image = emupc::render_screen(*m->vga());
  ASSERT_EQ(image.width, 640u);
  ASSERT_EQ(image.height, 480u);
  for (unsigned x = 0; x < 640; ++x) {
    const emupc::Rgb8 p = image.at(x, 102);
    ASSERT_EQ(p.r, emupc::dac6_to_8(uint8_t(colour_of(x) / 4))) << "column " << x;
    ASSERT_EQ(p.g, emupc::dac6_to_8(uint8_t(63 - colour_of(x) / 4))) << "column " << x;
  }
  EXPECT_EQ(image.at(639, 101).g, emupc::dac6_to_8(63)) << "line 101 stays colour 0";
  EXPECT_EQ(image.at(0, 103).g, emupc::dac6_to_8(63)) << "line 103 stays colour 0";
}

INSTANTIATE_TEST_SUITE_P(Units, ChipsetLines,
                         testing::Values(trident, everex_trident, paradise, et3000, et4000),
                         [](const testing::TestParamInfo<Chip>& i) { return i.param.name; });

TEST(ChipsetBankRegisters, EveryModeSetLeavesBankZero) {
  for (const Chip& chip : {trident, everex_trident, paradise, et3000, et4000}) {
    auto m = machine_with(chip.kind, chip.memory_kb);
    for (const uint8_t mode : {uint8_t(0x03), chip.mode_640x480x256}) {
      select_bank(*m, chip.chipset_id, 5);
      ASSERT_EQ(m->vga()->memory().write_bank_offset(), 0x50000u) << chip.name;
      int10(*m, mode);
      EXPECT_EQ(m->vga()->memory().write_bank_offset(), 0u) << chip.name << " mode " << int(mode);
      EXPECT_EQ(m->vga()->memory().read_bank_offset(), 0u) << chip.name << " mode " << int(mode);
    }
  }
}

TEST(ChipsetBankRegisters, TridentTakesTheBankOnlyInTheNewSetSelectedByReadingTheVersion) {
  auto m = machine_with(ChipsetKind::trident, 1024, 0x03);
  m->out8(0x3C4, 0x0B);
  m->out8(0x3C5, 0x00);  // a write of 0Bh selects the old set
  write_indexed(*m, 0x3C4, 0x0E, 0x07);
  EXPECT_EQ(m->vga()->memory().write_bank_offset(), 0u) << "the old set has no bank";
  EXPECT_EQ(read_indexed(*m, 0x3C4, 0x0E), 0x07) << "but holds the value";
  EXPECT_EQ(read_indexed(*m, 0x3C4, 0x0B), 0x04) << "the 8900's version; the new set again";
  EXPECT_EQ(read_indexed(*m, 0x3C4, 0x0E), 0x02) << "the new set's bank 0";
  write_indexed(*m, 0x3C4, 0x0E, 0x07);
  EXPECT_EQ(m->vga()->memory().write_bank_offset(), 0x50000u);
  EXPECT_EQ(m->vga()->memory().read_bank_offset(), 0x50000u);
  Regs r{};
  r.ax = 0x0012;
  m->int_call(0x10, r);
  EXPECT_EQ(m->vga()->memory().write_bank_offset(), 0u) << "a mode set leaves bank 0";
}

TEST(ChipsetBankRegisters, ParadiseOffsetsCountIn4kUnitsAndIgnoreWritesWhileLocked) {
  auto m = machine_with(ChipsetKind::paradise, 512, 0x03);
  write_indexed(*m, 0x3CE, 0x0F, 0x00);
  write_indexed(*m, 0x3CE, 0x09, 0x30);
  EXPECT_EQ(read_indexed(*m, 0x3CE, 0x09), 0x00) << "locked: reads 00h, as in DOSBox";
  EXPECT_EQ(m->vga()->memory().write_bank_offset(), 0u);
  EXPECT_EQ(read_indexed(*m, 0x3CE, 0x0B) & 0xC0, 0x00) << "locked too";
  write_indexed(*m, 0x3CE, 0x0F, 0x05);
  EXPECT_EQ(read_indexed(*m, 0x3CE, 0x0F), 0x05);
  EXPECT_EQ(read_indexed(*m, 0x3CE, 0x0B) & 0xC0, 0x80) << "512K";
  write_indexed(*m, 0x3CE, 0x09, 0x03);
  EXPECT_EQ(m->vga()->memory().write_bank_offset(), 0x3000u);
  EXPECT_EQ(m->vga()->memory().read_bank_offset(), 0x3000u);
  EXPECT_EQ(m->read16(0xC000, 0x007D), 0x4756) << "\"VGA=\" in the ROM";
}

TEST(ChipsetBankRegisters, TsengChipsHaveSeparateReadAndWriteBanks) {
  auto four = machine_with(ChipsetKind::et4000, 1024, 0x03);
  four->out8(0x3CD, 0x35);
  EXPECT_EQ(four->vga()->memory().read_bank_offset(), 0x30000u);
  EXPECT_EQ(four->vga()->memory().write_bank_offset(), 0x50000u);
  auto three = machine_with(ChipsetKind::et3000, 512, 0x03);
  three->out8(0x3CD, 0x40 | 3 << 3 | 5);
  EXPECT_EQ(three->vga()->memory().read_bank_offset(), 0x30000u);
  EXPECT_EQ(three->vga()->memory().write_bank_offset(), 0x50000u);
  three->out8(0x3CD, 0x00 | 1 << 3 | 2);
  EXPECT_EQ(three->vga()->memory().read_bank_offset(), 0x20000u) << "128K segments";
  EXPECT_EQ(three->vga()->memory().write_bank_offset(), 0x40000u);
}

TEST(ChipsetBankRegisters, TheEt4000KeyOpensItsExtendedRegistersAndAnyOtherWriteClosesThem) {
  auto m = machine_with(ChipsetKind::et4000, 1024, 0x03);
  write_indexed(*m, 0x3D4, 0x36, 0x5C);
  EXPECT_EQ(read_indexed(*m, 0x3D4, 0x36), 0x00) << "closed: not decoded";
  m->out8(0x3BF, 0x03);
  m->out8(0x3B8, 0xA0);
  EXPECT_EQ(read_indexed(*m, 0x3D4, 0x36), 0x00) << "3B8h is not the colour CRTC's port";
  m->out8(0x3D8, 0xA0);
  write_indexed(*m, 0x3D4, 0x36, 0x5C);
  EXPECT_EQ(read_indexed(*m, 0x3D4, 0x36), 0x5C);
  m->out8(0x3BF, 0x01);
  EXPECT_EQ(read_indexed(*m, 0x3D4, 0x36), 0x00);
  EXPECT_EQ(m->in8(0x3BF), 0xFF) << "write-only";
}

}  // namespace

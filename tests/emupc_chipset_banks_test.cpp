// Each chipset's bank registers, programmed as the viewer's bank routine for that
// chipset programs them (the routines are written out as their port accesses in the
// test support), put the CPU window at A000h onto that 64K bank of linear video memory
// in a 256-colour super-VGA mode: every bank the routine names, the worked values for
// bank 5 with the bits the routine does not own kept, banks beyond what the routine's
// bits reach where the chip can, and a 640-wide line whose copy crosses from bank 0
// into bank 1 shown whole. Then the registers' own rules: locks, register sets,
// separate read and write banks, and a mode set leaving bank 0.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "emupc/vga/core.h"
#include "emupc/vga/render.h"
#include "tests/support/svga_probes.h"

namespace {

using namespace svga_support;
namespace id = format::chipset;

struct BankCard {
  SvgaCard card;
  uint8_t mode;    // a 256-colour mode of the card's BIOS
  unsigned banks;  // how many the window reaches; the bank routine's number wraps at it
  // Before the routine for bank 5: every register bit the routine does not own set to
  // a pattern. After it: the routine's worked values, and the pattern kept. Empty where
  // the bank register table below holds the worked value.
  std::function<void(Machine&)> preset;
  std::function<void(Machine&)> check_worked_values;
};

void PrintTo(const BankCard& c, std::ostream* os) { *os << c.card.name; }

const BankCard cards[] = {
    {{"ATI", ChipsetKind::ati, 1024, id::ati},
     0x62,
     16,
     [](Machine& m) { write_indexed(m, 0x01CE, 0xB2, 0xFF); },
     [](Machine& m) { EXPECT_EQ(read_indexed(m, 0x01CE, 0xB2), 0xEB); }},
    // Two bank bits: bank 5 is bank 1 on this chip.
    {{"Everex", ChipsetKind::everex, 512, id::everex},
     0x30,
     4,
     [](Machine& m) {
       write_indexed(m, 0x3C4, 0x08, 0x5A);
       m.out8(0x3C2, 0xC3);
     },
     [](Machine& m) {
       EXPECT_EQ(read_indexed(m, 0x3C4, 0x08), 0xDA) << "bit 7 set, bits 0-6 kept";
       EXPECT_EQ(m.in8(0x3CC), 0xE3) << "bit 5 set, the others kept";
     }},
    {{"Trident", ChipsetKind::trident, 1024, id::trident}, 0x5D, 16, {}, {}},
    {{"Everex_Trident", ChipsetKind::everex_trident, 1024, id::trident}, 0x5D, 16, {}, {}},
    {{"Video_Seven", ChipsetKind::video_seven, 1024, id::video_seven},
     0x67,
     16,
     [](Machine& m) {
       write_indexed(m, 0x3C4, 0x06, 0xEA);
       write_indexed(m, 0x3C4, 0xF6, 0xAF);
       m.out8(0x3C2, 0xE3);
     },
     [](Machine& m) {
       EXPECT_EQ(read_indexed(m, 0x3C4, 0xF9), 0x01);
       EXPECT_EQ(read_indexed(m, 0x3C4, 0xF6), 0xA5);
       EXPECT_EQ(m.in8(0x3CC), 0xC3) << "bit 5 cleared, the others kept";
     }},
    {{"Paradise", ChipsetKind::paradise, 1024, id::paradise}, 0x5F, 16, {}, {}},
    {{"Chips_and_Technologies", ChipsetKind::chips, 1024, id::chips},
     0x79,
     16,
     [](Machine&) {},
     [](Machine& m) { EXPECT_EQ(read_indexed(m, 0x3D6, 0x10), 0x14); }},
    {{"ET3000", ChipsetKind::et3000, 512, id::et3000}, 0x2E, 8, {}, {}},
    {{"ET4000", ChipsetKind::et4000, 1024, id::et4000}, 0x2E, 16, {}, {}},
    {{"Ahead_A", ChipsetKind::ahead_a, 512, id::ahead_a},
     0x61,
     8,
     [](Machine& m) {
       m.out8(0x3C2, 0xC3);
       write_indexed(m, 0x3CE, 0x0F, 0x00);
       m.out8(0x3D0, 0xAF);
     },
     [](Machine& m) {
       EXPECT_EQ(m.in8(0x3CC), 0xE3) << "bit 5 set, the others kept";
       m.out8(0x3CF, 0x00);
       EXPECT_EQ(m.in8(0x3D0), 0xAA) << "2 in the low three bits, bits 3-7 kept";
     }},
    {{"Ahead_B", ChipsetKind::ahead_b, 1024, id::ahead_b},
     0x61,
     16,
     [](Machine&) {},
     [](Machine& m) { EXPECT_EQ(read_indexed(m, 0x3CE, 0x0D), 0x55); }},
    {{"Oak", ChipsetKind::oak, 512, id::oak},
     0x53,
     8,
     [](Machine&) {},
     [](Machine& m) { EXPECT_EQ(read_indexed(m, 0x3DE, 0x0D), 0x55); }},
};

const BankCard& card(ChipsetKind kind) {
  for (const BankCard& c : cards)
    if (c.card.kind == kind) return c;
  throw std::invalid_argument("no such card in the table");
}

std::vector<BankCard> cards_with_checks(bool checks) {
  std::vector<BankCard> out;
  for (const BankCard& c : cards)
    if (bool(c.check_worked_values) == checks) out.push_back(c);
  return out;
}

std::string card_name(const testing::TestParamInfo<BankCard>& i) { return i.param.card.name; }

std::unique_ptr<Machine> in_mode(const BankCard& c) {
  auto m = machine_with(c.card);
  Regs r = mode_call(c.card.kind, c.mode);
  m->int_call(0x10, r);
  EXPECT_TRUE(m->vga()->memory().packed()) << "a 256-colour super-VGA mode is set";
  if (c.card.kind == ChipsetKind::oak) m->out8(0x3DE, 0x0D);
  return m;
}

class BankRoutine : public testing::TestWithParam<BankCard> {};

// Every bank the routine can name: a write through the window lands at that bank's
// byte of linear video memory and nowhere else, and a read comes from there.
TEST_P(BankRoutine, EachBankPutsTheWindowOnItsBytesOfLinearMemory) {
  const BankCard& c = GetParam();
  const auto m = in_mode(c);
  const emupc::VgaMemory& vram = m->vga()->memory();
  constexpr uint16_t off = 0x1235;
  for (unsigned b = 0; b < 16; ++b) {
    select_bank(*m, c.card.chipset_id, b);
    const uint32_t at = (b % c.banks) * 0x10000 + off;
    const uint8_t value = uint8_t(0x40 + b);
    m->write8(0xA000, off, value);
    EXPECT_EQ(vram.peek_linear(at), value) << "bank " << b;
    for (unsigned other = 0; other < c.banks; ++other) {
      if (other == b % c.banks) continue;
      EXPECT_NE(vram.peek_linear(other * 0x10000 + off), value)
          << "bank " << b << " reached " << other;
    }
    m->vga()->memory().poke_linear(at, uint8_t(~value));
    EXPECT_EQ(m->read8(0xA000, off), uint8_t(~value)) << "reads from bank " << b;
    m->vga()->memory().poke_linear(at, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cards, BankRoutine, testing::ValuesIn(cards), card_name);

class BankFive : public testing::TestWithParam<BankCard> {};

TEST_P(BankFive, GivesTheWorkedValuesAndKeepsTheOtherBits) {
  const BankCard& c = GetParam();
  const auto m = in_mode(c);
  c.preset(*m);
  select_bank(*m, c.card.chipset_id, 5);
  c.check_worked_values(*m);
  m->write8(0xA000, 0x0000, 0x77);
  EXPECT_EQ(m->vga()->memory().peek_linear((5 % c.banks) * 0x10000), 0x77);
}

INSTANTIATE_TEST_SUITE_P(Cards, BankFive, testing::ValuesIn(cards_with_checks(true)), card_name);

// The bank register's value after the routine, as the unit holds it.
uint8_t bank_register(Machine& m, const BankCard& c) {
  switch (c.card.chipset_id) {
    case id::trident:
      return m.vga()->sequencer().peek(0x0E);
    case id::paradise:
      return m.vga()->graphics().peek(0x09);
    default:
      return m.in8(0x3CD);
  }
}

struct BankRegisterCase {
  ChipsetKind kind;
  uint8_t bank;
  uint8_t register_value;  // what the routine leaves in the bank register
  uint8_t reached_bank;    // the 64K of linear memory the window then shows
};

void PrintTo(const BankRegisterCase& c, std::ostream* os) {
  *os << card(c.kind).card.name << " bank " << int(c.bank);
}

const BankRegisterCase bank_register_cases[] = {
    // Bank 5: the routines' worked values.
    {ChipsetKind::trident, 5, 0x07, 5},
    {ChipsetKind::everex_trident, 5, 0x07, 5},
    {ChipsetKind::paradise, 5, 0x50, 5},
    {ChipsetKind::et3000, 5, 0x6D, 5},
    {ChipsetKind::et4000, 5, 0x55, 5},
    // Bank 0 on Trident writes 02h, bank 2 00h, bank 3 01h: bit 1 is inverted.
    {ChipsetKind::trident, 0, 0x02, 0},
    {ChipsetKind::trident, 2, 0x00, 2},
    {ChipsetKind::trident, 3, 0x01, 3},
    // The top of each chip's memory, and what the ET3000 cannot reach.
    {ChipsetKind::trident, 15, 0x0D, 15},
    {ChipsetKind::paradise, 7, 0x70, 7},
    {ChipsetKind::paradise, 8, 0x80, 8},
    {ChipsetKind::paradise, 15, 0xF0, 15},
    {ChipsetKind::et3000, 7, 0x7F, 7},
    {ChipsetKind::et3000, 8, 0x40, 0},
    {ChipsetKind::et3000, 11, 0x5B, 3},
    {ChipsetKind::et4000, 11, 0xBB, 11},
    {ChipsetKind::et4000, 15, 0xFF, 15},
};

class BankRegister : public testing::TestWithParam<BankRegisterCase> {};

TEST_P(BankRegister, MapsThatBankOfLinearMemoryIntoTheWholeWindow) {
  const BankRegisterCase& c = GetParam();
  const BankCard& bc = card(c.kind);
  auto m = in_mode(bc);
  select_bank(*m, bc.card.chipset_id, c.bank);
  EXPECT_EQ(bank_register(*m, bc), c.register_value);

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

INSTANTIATE_TEST_SUITE_P(Cards, BankRegister, testing::ValuesIn(bank_register_cases),
                         [](const testing::TestParamInfo<BankRegisterCase>& i) {
                           return std::string(card(i.param.kind).card.name) + "_bank_" +
                                  std::to_string(i.param.bank);
                         });

class BankLines : public testing::TestWithParam<BankCard> {};

// Line 102 of a 640-wide picture begins at byte 65280: its first 256 bytes go to bank
// 0 from offset FF00h, the other 384 to bank 1 from offset 0.
TEST_P(BankLines, ALineAcrossABankBoundaryIsShownWhole) {
  const BankCard& c = GetParam();
  auto m = in_mode(c);
  for (unsigned k = 0; k < 256; ++k) {  // DAC colour k: red k / 4, green 63 - k / 4
    m->out8(0x3C8, uint8_t(k));
    m->out8(0x3C9, uint8_t(k / 4));
    m->out8(0x3C9, uint8_t(63 - k / 4));
    m->out8(0x3C9, 0);
  }
  auto colour_of = [](unsigned x) { return uint8_t((x * 7 + 3) & 0xFF); };
  select_bank(*m, c.card.chipset_id, 0);
  for (unsigned x = 0; x < 256; ++x) m->write8(0xA000, uint16_t(0xFF00 + x), colour_of(x));
  select_bank(*m, c.card.chipset_id, 1);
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

INSTANTIATE_TEST_SUITE_P(Cards, BankLines, testing::ValuesIn(cards_with_checks(false)), card_name);

TEST(ChipsetBankRegisters, EveryModeSetLeavesBankZero) {
  for (const BankCard& c : cards_with_checks(false)) {
    auto m = machine_with(c.card);
    for (const uint8_t mode : {uint8_t(0x03), c.mode}) {
      select_bank(*m, c.card.chipset_id, 5);
      ASSERT_EQ(m->vga()->memory().write_bank_offset(), 0x50000u) << c.card.name;
      int10(*m, mode);
      EXPECT_EQ(m->vga()->memory().write_bank_offset(), 0u) << c.card.name << " mode " << int(mode);
      EXPECT_EQ(m->vga()->memory().read_bank_offset(), 0u) << c.card.name << " mode " << int(mode);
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

// Chips with a bank for reads and another for writes keep them apart.
struct DualBankCase {
  ChipsetKind kind;
  void (*program)(Machine&);
  unsigned read_bank, write_bank;
};

void PrintTo(const DualBankCase& c, std::ostream* os) { *os << card(c.kind).card.name; }

class DualBanks : public testing::TestWithParam<DualBankCase> {};

TEST_P(DualBanks, ReadsComeFromOneBankAndWritesGoToTheOther) {
  const DualBankCase& c = GetParam();
  const auto m = in_mode(card(c.kind));
  emupc::VgaMemory& vram = m->vga()->memory();
  c.program(*m);
  vram.poke_linear(c.read_bank * 0x10000 + 0x0100, 0x3C);
  EXPECT_EQ(m->read8(0xA000, 0x0100), 0x3C);
  m->write8(0xA000, 0x0200, 0x5D);
  EXPECT_EQ(vram.peek_linear(c.write_bank * 0x10000 + 0x0200), 0x5D);
  EXPECT_EQ(vram.peek_linear(c.read_bank * 0x10000 + 0x0200), 0x00);
}

const DualBankCase dual_bank_cases[] = {
    {ChipsetKind::video_seven,
     [](Machine& m) {
       write_indexed(m, 0x3C4, 0x06, 0xEA);
       write_indexed(m, 0x3C4, 0xF9, 0x00);
       write_indexed(m, 0x3C4, 0xF6, 0x09);  // writes: bits 2-3 = 2, reads: bits 0-1 = 1
       set_misc_bit5(m, false);
     },
     4, 8},
    {ChipsetKind::ahead_b,
     [](Machine& m) {
       write_indexed(m, 0x3CE, 0x0F, 0x20);
       write_indexed(m, 0x3CE, 0x0D, 0x31);
     },
     3, 1},
    {ChipsetKind::oak, [](Machine& m) { write_indexed(m, 0x3DE, 0x0D, 0x62); }, 6, 2},
};

INSTANTIATE_TEST_SUITE_P(Cards, DualBanks, testing::ValuesIn(dual_bank_cases),
                         [](const testing::TestParamInfo<DualBankCase>& i) {
                           return std::string(card(i.param.kind).card.name);
                         });

}  // namespace

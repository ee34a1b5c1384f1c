// Each chipset's bank registers, programmed as the viewer's bank routine for that
// chipset programs them (written out here as its port accesses), put the CPU window
// at A000h onto that 64K bank of linear video memory in a 256-colour super-VGA mode;
// the bits the routine does not own keep their values.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "base/payload_format.h"
#include "emupc/machine.h"
#include "emupc/vga_core.h"
#include "support/svga_cards.h"

namespace {

using emupc::ChipsetKind;
using emupc::Machine;
using emupc_support::machine_with;
using emupc_support::SvgaCard;
namespace chipset = format::chipset;

uint8_t read_indexed(Machine& m, uint16_t port, uint8_t index) {
  m.out8(port, index);
  return m.in8(uint16_t(port + 1));
}

void write_indexed(Machine& m, uint16_t port, uint8_t index, uint8_t value) {
  m.out16(port, uint16_t(value << 8 | index));
}

// The miscellaneous output register with bit 5 set or cleared, by read-modify-write.
void set_misc_bit5(Machine& m, bool on) {
  const uint8_t misc = uint8_t(m.in8(0x3CC) & ~0x20);
  m.out8(0x3C2, uint8_t(misc | (on ? 0x20 : 0x00)));
}

// The bank routines, one per chipset.
void ati_bank(Machine& m, unsigned b) {
  const uint8_t r = read_indexed(m, 0x01CE, 0xB2);
  write_indexed(m, 0x01CE, 0xB2, uint8_t((r & 0xE1) | (b << 1)));
}

void everex_bank(Machine& m, unsigned b) {
  const uint8_t r = read_indexed(m, 0x3C4, 0x08);
  write_indexed(m, 0x3C4, 0x08, uint8_t((r & 0x7F) | ((b & 1) << 7)));
  set_misc_bit5(m, !(b & 2));
}

void video_seven_bank(Machine& m, unsigned bank) {
  const uint8_t b = uint8_t(bank & 0x0F);
  write_indexed(m, 0x3C4, 0x06, 0xEA);
  write_indexed(m, 0x3C4, 0xF9, b & 0x01);
  const uint8_t r = read_indexed(m, 0x3C4, 0xF6);
  write_indexed(m, 0x3C4, 0xF6, uint8_t((r & 0xF0) | (b & 0x0C) | ((b & 0x0C) >> 2)));
  set_misc_bit5(m, b & 2);
}

void chips_bank(Machine& m, unsigned b) {
  m.out16(0x46E8, 0x001E);
  m.out16(0x0103, 0x0080);
  m.out16(0x46E8, 0x000E);
  write_indexed(m, 0x3D6, 0x10, uint8_t(b << 2));
}

void ahead_a_bank(Machine& m, unsigned b) {
  write_indexed(m, 0x3CE, 0x0F, 0x20);
  set_misc_bit5(m, b & 1);
  m.out8(0x3CF, 0x00);
  const uint8_t r = m.in8(0x3D0);
  write_indexed(m, 0x3CF, 0x00, uint8_t((r & 0xF8) | (b >> 1)));
}

void ahead_b_bank(Machine& m, unsigned b) {
  write_indexed(m, 0x3CE, 0x0F, 0x20);
  write_indexed(m, 0x3CE, 0x0D, uint8_t(b << 4 | b));
}

// The identification left index 0Dh selected at 3DEh; the routine writes data only.
void oak_bank(Machine& m, unsigned b) { m.out8(0x3DF, uint8_t((b & 0x0F) << 4 | (b & 0x0F))); }

// How a card's mode is set: through AH=00h, or the Everex or Video Seven call.
void set_mode(Machine& m, ChipsetKind kind, uint8_t mode) {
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
  m.int_call(0x10, r);
}

struct BankCase {
  SvgaCard card;
  uint8_t mode;  // a 256-colour mode of the card's BIOS
  void (*routine)(Machine&, unsigned);
  unsigned banks;  // how many the window reaches; the bank routine's number wraps at it
  // Before the routine for bank 5: every register bit the routine does not own set to
  // a pattern. After it: the routine's worked values, and the pattern kept.
  std::function<void(Machine&)> preset;
  std::function<void(Machine&)> check_worked_values;
};

void PrintTo(const BankCase& c, std::ostream* os) { *os << c.card.name; }

std::unique_ptr<Machine> in_mode(const BankCase& c) {
  auto m = machine_with(c.card);
  set_mode(*m, c.card.kind, c.mode);
  EXPECT_TRUE(m->vga()->memory().packed()) << "a 256-colour super-VGA mode is set";
  if (c.card.kind == ChipsetKind::oak) m->out8(0x3DE, 0x0D);
  return m;
}

class BankRoutine : public testing::TestWithParam<BankCase> {};

// Every bank the routine can name: a write through the window lands at that bank's
// byte of linear video memory and nowhere else, and a read comes from there.
TEST_P(BankRoutine, EachBankPutsTheWindowOnItsBytesOfLinearMemory) {
  const BankCase& c = GetParam();
  const auto m = in_mode(c);
  const emupc::VgaMemory& vram = m->vga()->memory();
  constexpr uint16_t off = 0x1235;
  for (unsigned b = 0; b < 16; ++b) {
    c.routine(*m, b);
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

TEST_P(BankRoutine, BankFiveGivesTheWorkedValuesAndKeepsTheOtherBits) {
  const BankCase& c = GetParam();
  const auto m = in_mode(c);
  c.preset(*m);
  c.routine(*m, 5);
  c.check_worked_values(*m);
  m->write8(0xA000, 0x0000, 0x77);
  EXPECT_EQ(m->vga()->memory().peek_linear((5 % c.banks) * 0x10000), 0x77);
}

const BankCase bank_cases[] = {
    {{"ATI", ChipsetKind::ati, 1024, chipset::ati},
     0x62,
     ati_bank,
     16,
     [](Machine& m) { write_indexed(m, 0x01CE, 0xB2, 0xFF); },
     [](Machine& m) { EXPECT_EQ(read_indexed(m, 0x01CE, 0xB2), 0xEB); }},
    // Two bank bits: bank 5 is bank 1 on this chip.
    {{"Everex", ChipsetKind::everex, 512, chipset::everex},
     0x30,
     everex_bank,
     4,
     [](Machine& m) {
       write_indexed(m, 0x3C4, 0x08, 0x5A);
       m.out8(0x3C2, 0xC3);
     },
     [](Machine& m) {
       EXPECT_EQ(read_indexed(m, 0x3C4, 0x08), 0xDA) << "bit 7 set, bits 0-6 kept";
       EXPECT_EQ(m.in8(0x3CC), 0xE3) << "bit 5 set, the others kept";
     }},
    {{"Video_Seven", ChipsetKind::video_seven, 1024, chipset::video_seven},
     0x67,
     video_seven_bank,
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
    {{"Chips_and_Technologies", ChipsetKind::chips, 1024, chipset::chips},
     0x79,
     chips_bank,
     16,
     [](Machine&) {},
     [](Machine& m) { EXPECT_EQ(read_indexed(m, 0x3D6, 0x10), 0x14); }},
    {{"Ahead_A", ChipsetKind::ahead_a, 512, chipset::ahead_a},
     0x61,
     ahead_a_bank,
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
    {{"Ahead_B", ChipsetKind::ahead_b, 1024, chipset::ahead_b},
     0x61,
     ahead_b_bank,
     16,
     [](Machine&) {},
     [](Machine& m) { EXPECT_EQ(read_indexed(m, 0x3CE, 0x0D), 0x55); }},
    {{"Oak", ChipsetKind::oak, 512, chipset::oak},
     0x53,
     oak_bank,
     8,
     [](Machine&) {},
     [](Machine& m) { EXPECT_EQ(read_indexed(m, 0x3DE, 0x0D), 0x55); }},
};

INSTANTIATE_TEST_SUITE_P(Cards, BankRoutine, testing::ValuesIn(bank_cases),
                         [](const auto& tp) { return std::string(tp.param.card.name); });

// Chips with a bank for reads and another for writes keep them apart.
struct DualBankCase {
  BankCase base;  // the card and its mode
  void (*program)(Machine&);
  unsigned read_bank, write_bank;
};

void PrintTo(const DualBankCase& c, std::ostream* os) { *os << c.base.card.name; }

class DualBanks : public testing::TestWithParam<DualBankCase> {};

TEST_P(DualBanks, ReadsComeFromOneBankAndWritesGoToTheOther) {
  const DualBankCase& c = GetParam();
  const auto m = in_mode(c.base);
  emupc::VgaMemory& vram = m->vga()->memory();
  c.program(*m);
  vram.poke_linear(c.read_bank * 0x10000 + 0x0100, 0x3C);
  EXPECT_EQ(m->read8(0xA000, 0x0100), 0x3C);
  m->write8(0xA000, 0x0200, 0x5D);
  EXPECT_EQ(vram.peek_linear(c.write_bank * 0x10000 + 0x0200), 0x5D);
  EXPECT_EQ(vram.peek_linear(c.read_bank * 0x10000 + 0x0200), 0x00);
}

const DualBankCase dual_bank_cases[] = {
    {bank_cases[2],
     [](Machine& m) {
       write_indexed(m, 0x3C4, 0x06, 0xEA);
       write_indexed(m, 0x3C4, 0xF9, 0x00);
       write_indexed(m, 0x3C4, 0xF6, 0x09);  // writes: bits 2-3 = 2, reads: bits 0-1 = 1
       set_misc_bit5(m, false);
     },
     4, 8},
    {bank_cases[5],
     [](Machine& m) {
       write_indexed(m, 0x3CE, 0x0F, 0x20);
       write_indexed(m, 0x3CE, 0x0D, 0x31);
     },
     3, 1},
    {bank_cases[6], [](Machine& m) { write_indexed(m, 0x3DE, 0x0D, 0x62); }, 6, 2},
};

INSTANTIATE_TEST_SUITE_P(Cards, DualBanks, testing::ValuesIn(dual_bank_cases),
                         [](const auto& tp) { return std::string(tp.param.base.card.name); });

}  // namespace

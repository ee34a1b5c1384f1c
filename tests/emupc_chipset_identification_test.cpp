// Every card answers the chipset identification as its hardware does: the probes run
// in their fixed order, each written here as the port accesses and BIOS calls it makes,
// and the first that passes names the chipset. A card must pass its own probe and none
// before it (an Oak that looked like a Trident at sequencer 0Bh would be taken for
// one), and the plain VGA passes none.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/payload_format.h"
#include "emupc/machine.h"
#include "support/svga_cards.h"

namespace {

using emupc::ChipsetKind;
using emupc::Machine;
using emupc_support::machine_with;
using emupc_support::SvgaCard;
namespace chipset = format::chipset;

// Which probe decided, and the id it gave; probe 0: none passed.
struct Found {
  unsigned probe;
  uint8_t id;
};

uint8_t read_indexed(Machine& m, uint16_t port, uint8_t index) {
  m.out8(port, index);
  return m.in8(uint16_t(port + 1));
}

void write_indexed(Machine& m, uint16_t port, uint8_t index, uint8_t value) {
  m.out16(port, uint16_t(value << 8 | index));
}

// The BIOS queries are made with BX = 0 and SI = 1.
Regs query(Machine& m, uint16_t ax) {
  Regs r{};
  r.ax = ax;
  r.bx = 0;
  r.si = 1;
  m.int_call(0x10, r);
  return r;
}

// Two bank numbers reach two different bytes behind one address, for two patterns.
template <class Select>
bool two_bank_probe(Machine& m, Select select, uint8_t a, uint8_t b, uint16_t seg, uint16_t off) {
  for (const uint16_t pattern : {uint16_t(0x1234), uint16_t(0x4321)}) {
    const uint8_t low = uint8_t(pattern), high = uint8_t(pattern >> 8);
    select(a);
    const uint8_t old_a = m.read8(seg, off);
    m.write8(seg, off, low);
    select(b);
    const uint8_t old_b = m.read8(seg, off);
    m.write8(seg, off, high);
    select(a);
    const bool a_kept = m.read8(seg, off) == low;
    select(b);
    const bool b_kept = m.read8(seg, off) == high;
    select(b);
    m.write8(seg, off, old_b);
    select(a);
    m.write8(seg, off, old_a);
    select(0);
    if (!a_kept || !b_kept) return false;
  }
  return true;
}

bool video_seven_registers(Machine& m) {
  const uint8_t kept = read_indexed(m, 0x3D4, 0x0C);
  m.out8(0x3D5, 0x00);
  const uint8_t v = read_indexed(m, 0x3D4, 0x1F);
  write_indexed(m, 0x3C4, 0x06, uint8_t(v << 4 | v >> 4));
  const bool locked = m.in8(0x3C5) == 0x00;
  write_indexed(m, 0x3C4, 0x06, v);
  const bool unlocked = m.in8(0x3C5) == 0x01;
  write_indexed(m, 0x3D4, 0x0C, kept);
  return locked && unlocked;
}

bool paradise(Machine& m) {
  if (read_indexed(m, 0x3CE, 0x09) != 0x00) return false;
  write_indexed(m, 0x3CE, 0x0F, 0x05);
  const auto select = [&m](uint8_t bank) { write_indexed(m, 0x3CE, 0x09, bank); };
  return two_bank_probe(m, select, 1, 0, 0xB800, 0x0000);
}

// 0 when the port 3CDh test fails, else the ET3000's or the ET4000's id.
uint8_t tseng(Machine& m) {
  bool et4000 = false;
  const uint8_t kept = read_indexed(m, 0x3D4, 0x33);
  write_indexed(m, 0x3D4, 0x33, 0x0A);
  const bool ten = (read_indexed(m, 0x3D4, 0x33) & 0x0F) == 0x0A;
  write_indexed(m, 0x3D4, 0x33, 0x05);
  const bool five = (read_indexed(m, 0x3D4, 0x33) & 0x0F) == 0x05;
  if (ten && five) {
    write_indexed(m, 0x3D4, 0x33, kept);
    et4000 = true;
    m.out8(0x3BF, 0x03);
    m.out8(0x3D8, 0xA0);
  }
  const uint8_t kept_cd = m.in8(0x3CD);
  m.out8(0x3CD, 0xAA);
  const bool aa = m.in8(0x3CD) == 0xAA;
  m.out8(0x3CD, 0x55);
  const bool fifty_five = m.in8(0x3CD) == 0x55;
  if (!aa || !fifty_five) return 0;
  m.out8(0x3CD, kept_cd);
  return et4000 ? chipset::et4000 : chipset::et3000;
}

Found identify(Machine& m) {
  if (m.read16(0xC000, 0x0040) == 0x3133) return {1, chipset::ati};
  const Regs everex = query(m, 0x7000);
  if (everex.al == 0x70) {
    const uint16_t board = everex.dx & 0xFFF0;
    return {2, board == 0x6780 || board == 0x2360 ? chipset::trident : chipset::everex};
  }
  const uint8_t trident = read_indexed(m, 0x3C4, 0x0B);
  if (trident >= 0x02 && trident <= 0x0F) return {3, chipset::trident};
  if (query(m, 0x6F00).bx == 0x5637) return {4, chipset::video_seven};
  if (video_seven_registers(m)) return {5, chipset::none};
  if (paradise(m)) return {6, chipset::paradise};
  if (query(m, 0x5F00).al == 0x5F) return {7, chipset::chips};
  if (const uint8_t id = tseng(m)) return {8, id};
  write_indexed(m, 0x3CE, 0x0F, 0x20);
  const uint8_t ahead = m.in8(0x3CF);
  if (ahead == 0x21) return {9, chipset::ahead_b};
  if (ahead == 0x20) return {9, chipset::ahead_a};
  if ((m.in8(0x3DE) & 0xE0) == 0x60) {
    m.out8(0x3DE, 0x0D);
    return {10, chipset::oak};
  }
  return {0, chipset::none};
}

struct IdentificationCase {
  SvgaCard card;
  unsigned probe;  // the one that must decide
};

void PrintTo(const IdentificationCase& c, std::ostream* os) { *os << c.card.name; }

class ChipsetIdentification : public testing::TestWithParam<IdentificationCase> {};

TEST_P(ChipsetIdentification, TheCardPassesItsOwnProbeAndNoneBefore) {
  const IdentificationCase& c = GetParam();
  const auto m = machine_with(c.card);
  const Found found = identify(*m);
  EXPECT_EQ(found.probe, c.probe) << "the probe that passed first";
  EXPECT_EQ(found.id, c.card.chipset_id);
}

const IdentificationCase identification_cases[] = {
    {{"plain_VGA", ChipsetKind::none, 256, chipset::none}, 0},
    {{"ATI", ChipsetKind::ati, 512, chipset::ati}, 1},
    {{"Everex", ChipsetKind::everex, 512, chipset::everex}, 2},
    {{"Video_Seven", ChipsetKind::video_seven, 512, chipset::video_seven}, 4},
    {{"Video_Seven_chip_without_its_BIOS", ChipsetKind::video_seven_registers_only, 512,
      chipset::none},
     5},
    {{"Chips_and_Technologies", ChipsetKind::chips, 512, chipset::chips}, 7},
    {{"Ahead_A", ChipsetKind::ahead_a, 512, chipset::ahead_a}, 9},
    {{"Ahead_B", ChipsetKind::ahead_b, 512, chipset::ahead_b}, 9},
    {{"Oak", ChipsetKind::oak, 512, chipset::oak}, 10},
};

INSTANTIATE_TEST_SUITE_P(Cards, ChipsetIdentification, testing::ValuesIn(identification_cases),
                         [](const auto& tp) { return std::string(tp.param.card.name); });

// The Video Seven identification register follows the start address high byte, and the
// extensions control reads 01h only while the unlock value is in it.
TEST(VideoSevenRegisters, IdentificationFollowsCrtc0ChAndTheControlReadsTheLock) {
  for (const ChipsetKind kind :
       {ChipsetKind::video_seven, ChipsetKind::video_seven_registers_only}) {
    const auto m = machine_with({"V7", kind, 512, 0});
    for (const uint8_t start_high : {0x00, 0x12, 0xEA, 0xFF}) {
      write_indexed(*m, 0x3D4, 0x0C, start_high);
      EXPECT_EQ(read_indexed(*m, 0x3D4, 0x1F), start_high ^ 0xEA) << int(start_high);
    }
    for (const uint8_t control : {0xAE, 0x00, 0xEB, 0xEA, 0x06}) {
      write_indexed(*m, 0x3C4, 0x06, control);
      EXPECT_EQ(m->in8(0x3C5), control == 0xEA ? 0x01 : 0x00) << int(control);
    }
  }
}

}  // namespace

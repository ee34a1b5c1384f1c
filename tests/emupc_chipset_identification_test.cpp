// Every card answers the probes that tell super-VGA chipsets apart as its hardware
// does: for each card, every probe's answer on a fresh machine, and which probe decides
// the whole sequence (the first that passes) with the number it gives. A card must pass
// its own probe and none before it (an Oak that looked like a Trident at sequencer 0Bh
// would be taken for one), and the plain VGA passes none. The probes leave what they
// touch as they found it where they put it back.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "emupc/chipsets/everex.h"
#include "emupc/chipsets/everex_trident.h"
#include "emupc/chipsets/tseng.h"
#include "emupc/vga/core.h"
#include "tests/support/svga_probes.h"

namespace {

using namespace svga_support;
namespace id = format::chipset;

// What each probe finds on a card.
struct Answers {
  bool rom_31 = false;
  std::optional<uint16_t> everex_board;
  bool trident_version = false;
  bool video_seven_bios = false;
  bool video_seven_registers = false;
  bool paradise = false;
  bool chips_bios = false;
  bool tseng_crtc_33h = false;
  bool tseng_port_3cdh = false;
  uint8_t ahead = 0x00;  // what graphics controller 0Fh reads after 20h
  bool oak = false;
};

struct IdentificationCase {
  const char* name;
  std::function<std::unique_ptr<Machine>()> machine;
  Answers answers;
  unsigned probe;  // the one that must decide
  uint8_t id;
};

void PrintTo(const IdentificationCase& c, std::ostream* os) { *os << c.name; }

std::unique_ptr<Machine> everex_board_machine(uint16_t board) {
  emupc::MachineConfig c;
  c.video_memory_kb = 512;
  return std::make_unique<Machine>(c, std::make_unique<emupc::EverexTrident>(board));
}

auto card(ChipsetKind kind, unsigned memory_kb) {
  return [=] { return machine_with(kind, memory_kb); };
}

Answers with(void (*set)(Answers&)) {
  Answers a;
  set(a);
  return a;
}

const IdentificationCase identification_cases[] = {
    {"plain_VGA", card(ChipsetKind::none, 256), {}, 0, id::none},
    {"ATI", card(ChipsetKind::ati, 512), with([](Answers& a) { a.rom_31 = true; }), 1, id::ati},
    {"Everex", card(ChipsetKind::everex, 512),
     with([](Answers& a) { a.everex_board = emupc::Everex::board_code; }), 2, id::everex},
    {"Trident", card(ChipsetKind::trident, 1024),
     with([](Answers& a) { a.trident_version = true; }), 3, id::trident},
    {"Everex_board_6780h", card(ChipsetKind::everex_trident, 512), with([](Answers& a) {
       a.everex_board = 0x6780;
       a.trident_version = true;
     }),
     2, id::trident},
    {"Everex_board_2365h", [] { return everex_board_machine(0x2365); }, with([](Answers& a) {
       a.everex_board = 0x2365;
       a.trident_version = true;
     }),
     2, id::trident},
    {"Everex_board_678Fh", [] { return everex_board_machine(0x678F); }, with([](Answers& a) {
       a.everex_board = 0x678F;
       a.trident_version = true;
     }),
     2, id::trident},
    {"Video_Seven", card(ChipsetKind::video_seven, 512), with([](Answers& a) {
       a.video_seven_bios = true;
       a.video_seven_registers = true;
     }),
     4, id::video_seven},
    {"Video_Seven_chip_without_its_BIOS", card(ChipsetKind::video_seven_registers_only, 512),
     with([](Answers& a) { a.video_seven_registers = true; }), 5, id::none},
    // Graphics controller 0Fh is the Paradise lock register, which reads back as
    // written: the Ahead probe would take it for Ahead A, were it not found first.
    {"Paradise", card(ChipsetKind::paradise, 512), with([](Answers& a) {
       a.paradise = true;
       a.ahead = 0x20;
     }),
     6, id::paradise},
    {"Chips_and_Technologies", card(ChipsetKind::chips, 512),
     with([](Answers& a) { a.chips_bios = true; }), 7, id::chips},
    {"ET3000", card(ChipsetKind::et3000, 512), with([](Answers& a) { a.tseng_port_3cdh = true; }),
     8, id::et3000},
    {"ET4000", card(ChipsetKind::et4000, 1024), with([](Answers& a) {
       a.tseng_crtc_33h = true;
       a.tseng_port_3cdh = true;
     }),
     8, id::et4000},
    {"Ahead_A", card(ChipsetKind::ahead_a, 512), with([](Answers& a) { a.ahead = 0x20; }), 9,
     id::ahead_a},
    {"Ahead_B", card(ChipsetKind::ahead_b, 512), with([](Answers& a) { a.ahead = 0x21; }), 9,
     id::ahead_b},
    {"Oak", card(ChipsetKind::oak, 512), with([](Answers& a) { a.oak = true; }), 10, id::oak},
};

class ChipsetIdentification : public testing::TestWithParam<IdentificationCase> {};

TEST_P(ChipsetIdentification, EachProbeFindsWhatTheChipAnswers) {
  const IdentificationCase& c = GetParam();
  const Answers& a = c.answers;
  EXPECT_EQ(rom_says_31(*c.machine()), a.rom_31);
  EXPECT_EQ(everex_board(*c.machine()), a.everex_board);
  EXPECT_EQ(trident_version(*c.machine()), a.trident_version);
  EXPECT_EQ(video_seven_bios(*c.machine()), a.video_seven_bios);
  EXPECT_EQ(video_seven_registers(*c.machine()), a.video_seven_registers);
  EXPECT_EQ(paradise(*c.machine()), a.paradise);
  EXPECT_EQ(chips_bios(*c.machine()), a.chips_bios);
  const TsengAnswer t = tseng(*c.machine());
  EXPECT_EQ(t.crtc_33h, a.tseng_crtc_33h);
  EXPECT_EQ(t.port_3cdh, a.tseng_port_3cdh);
  EXPECT_EQ(ahead(*c.machine()), a.ahead);
  EXPECT_EQ(oak(*c.machine()), a.oak);
}

TEST_P(ChipsetIdentification, TheCardPassesItsOwnProbeAndNoneBefore) {
  const IdentificationCase& c = GetParam();
  const Found found = identify(*c.machine());
  EXPECT_EQ(found.probe, c.probe) << "the probe that passed first";
  EXPECT_EQ(found.id, c.id);
}

INSTANTIATE_TEST_SUITE_P(Cards, ChipsetIdentification, testing::ValuesIn(identification_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(ChipsetProbeState, TheEverexAnswerCarriesTheVideoMemoryAndTheBoardCode) {
  for (const auto& [kb, field] : {std::pair{256u, 0x00}, {512u, 0x40}, {1024u, 0x80}}) {
    auto m = machine_with(ChipsetKind::everex_trident, kb);
    const Regs r = int10(*m, 0x7000, 0, 1);
    EXPECT_EQ(r.al, 0x70);
    EXPECT_EQ(r.cl & 0xC0, field) << kb << "K";
    EXPECT_EQ(r.dx, 0x6780);
  }
  auto trident = machine_with(ChipsetKind::trident, 512);
  const Regs r = int10(*trident, 0x7000, 0, 1);
  EXPECT_EQ(r.ax, 0x7000) << "the Trident BIOS does not know the call";
  EXPECT_EQ(r.dx, 0x0000);
}

TEST(ChipsetProbeState, TheParadiseMemoryProbePutsBothBytesBackAndOthersSeeOneByte) {
  for (const ChipsetKind kind : {ChipsetKind::paradise, ChipsetKind::et4000}) {
    auto m = machine_with(kind, 512);
    emupc::VgaMemory& vram = m->vga()->memory();
    // B800:0000 in text mode 03h: plane 0 at plane offset 0, and 4K above it.
    vram.poke(0, 0x0000, 0x11);
    vram.poke(0, 0x1000, 0x22);
    EXPECT_EQ(paradise(*m), kind == ChipsetKind::paradise);
    EXPECT_EQ(vram.peek(0, 0x0000), 0x11) << int(kind);
    EXPECT_EQ(vram.peek(0, 0x1000), 0x22) << int(kind);
  }
}

TEST(ChipsetProbeState, TheTsengProbeRestoresWhatPassedAndLeavesTheEt4000KeyOpen) {
  auto et4000 = machine_with(ChipsetKind::et4000, 1024);
  et4000->out8(0x3CD, 0x23);
  write_indexed(*et4000, 0x3D4, 0x33, 0x06);
  tseng(*et4000);
  EXPECT_EQ(et4000->in8(0x3CD), 0x23);
  EXPECT_EQ(read_indexed(*et4000, 0x3D4, 0x33), 0x06);
  const auto* chip = dynamic_cast<const emupc::Et4000*>(et4000->vga()->chipset());
  ASSERT_NE(chip, nullptr);
  EXPECT_TRUE(chip->key_open());

  auto et3000 = machine_with(ChipsetKind::et3000, 512);
  et3000->out8(0x3CD, 0x52);
  tseng(*et3000);
  EXPECT_EQ(et3000->in8(0x3CD), 0x52);
  EXPECT_EQ(read_indexed(*et3000, 0x3D4, 0x33), 0x00) << "no register 33h: it reads 00h";
}

// The Video Seven identification register follows the start address high byte, and the
// extensions control reads 01h only while the unlock value is in it.
TEST(VideoSevenRegisters, IdentificationFollowsCrtc0ChAndTheControlReadsTheLock) {
  for (const ChipsetKind kind :
       {ChipsetKind::video_seven, ChipsetKind::video_seven_registers_only}) {
    const auto m = machine_with(kind, 512);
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

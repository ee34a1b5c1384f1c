// The chipset units answer the probes that tell super-VGA chipsets apart as their
// hardware does: for each unit, every probe's answer on a fresh machine, and the number
// the whole sequence gives (first passing probe decides). A unit's answer to another
// chipset's probe must not pass that probe. The probes leave what they touch as they
// found it where they put it back.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "emupc/chipset_et3000.h"
#include "emupc/chipset_et4000.h"
#include "emupc/chipset_everex_trident.h"
#include "emupc/vga_core.h"
#include "tests/support/svga_probes.h"

namespace {

using namespace svga_support;
namespace id = format::chipset;

struct ProbeCase {
  const char* name;
  std::function<std::unique_ptr<Machine>()> machine;
  std::optional<uint16_t> everex_board;
  bool trident_version;
  bool paradise;
  bool tseng_crtc_33h;
  bool tseng_port_3cdh;
  uint8_t ahead;  // what graphics controller 0Fh reads after 20h
  uint8_t id;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

std::unique_ptr<Machine> everex_board_machine(uint16_t board) {
  emupc::MachineConfig c;
  c.video_memory_kb = 512;
  return std::make_unique<Machine>(c, std::make_unique<emupc::EverexTrident>(board));
}

const ProbeCase probe_cases[] = {
    {"PlainVga", [] { return machine_with(ChipsetKind::none, 256); }, std::nullopt, false, false,
     false, false, 0x00, id::none},
    {"Trident", [] { return machine_with(ChipsetKind::trident, 1024); }, std::nullopt, true, false,
     false, false, 0x00, id::trident},
    {"EverexBoard6780h", [] { return machine_with(ChipsetKind::everex_trident, 512); }, 0x6780,
     true, false, false, false, 0x00, id::trident},
    {"EverexBoard2365h", [] { return everex_board_machine(0x2365); }, 0x2365, true, false, false,
     false, 0x00, id::trident},
    {"EverexBoard678Fh", [] { return everex_board_machine(0x678F); }, 0x678F, true, false, false,
     false, 0x00, id::trident},
    // Graphics controller 0Fh is the Paradise lock register, which reads back as
    // written: the Ahead probe would take it for Ahead A, were it not found first.
    {"Paradise", [] { return machine_with(ChipsetKind::paradise, 512); }, std::nullopt, false, true,
     false, false, 0x20, id::paradise},
    {"Et3000", [] { return machine_with(ChipsetKind::et3000, 512); }, std::nullopt, false, false,
     false, true, 0x00, id::et3000},
    {"Et4000", [] { return machine_with(ChipsetKind::et4000, 1024); }, std::nullopt, false, false,
     true, true, 0x00, id::et4000},
};

class ChipsetProbes : public testing::TestWithParam<ProbeCase> {};

TEST_P(ChipsetProbes, EachProbeFindsWhatTheChipAnswers) {
  const ProbeCase& c = GetParam();
  EXPECT_FALSE(rom_says_31(*c.machine()));
  EXPECT_EQ(everex_board(*c.machine()), c.everex_board);
  EXPECT_EQ(trident_version(*c.machine()), c.trident_version);
  EXPECT_FALSE(video_seven_bios(*c.machine()));
  EXPECT_FALSE(video_seven_registers(*c.machine()));
  EXPECT_EQ(paradise(*c.machine()), c.paradise);
  EXPECT_FALSE(chips_bios(*c.machine()));
  const TsengAnswer t = tseng(*c.machine());
  EXPECT_EQ(t.crtc_33h, c.tseng_crtc_33h);
  EXPECT_EQ(t.port_3cdh, c.tseng_port_3cdh);
  EXPECT_EQ(ahead(*c.machine()), c.ahead);
  EXPECT_FALSE(oak(*c.machine()));
  EXPECT_EQ(identify(*c.machine()), c.id);
}

INSTANTIATE_TEST_SUITE_P(Units, ChipsetProbes, testing::ValuesIn(probe_cases),
                         [](const testing::TestParamInfo<ProbeCase>& i) { return i.param.name; });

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

}  // namespace

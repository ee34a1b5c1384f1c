// The viewer's own chipset identification, run on every emulated card: the register
// values it leaves behind are those it found, but for the few that a test's chipset is
// known by (its lock or index registers), and the Ahead test waits between its write
// and its read. Two cards of the tests' own show the Tseng test on chips that keep only
// part of what it writes: a segment select port whose bit 7 reads 0 (DOSBox's ET3000)
// and a CRTC register 33h that keeps two of its four low bits.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "adapter/chipset.h"
#include "base/viewer_state.h"
#include "emupc/chipsets/chipset.h"
#include "emupc/dos/dos.h"
#include "emupc/io_bus.h"
#include "emupc/machine.h"
#include "emupc/vga/core.h"
#include "emupc/vga/extension.h"
#include "tests/support/line_coded.h"
#include "tests/support/planar.h"
#include "viewer_host/binding.h"

namespace {

using emupc::ChipsetKind;
using emupc::Machine;
using emupc::TraceEvent;
namespace id = format::chipset;

// A chip with a port at 3CDh and a CRTC register 33h that keep only the bits of their
// masks; the port places the CPU window as a Tseng segment select does (64K segments,
// write segment in the low bits), so that a value left there moves the text window.
class PartialTseng : public emupc::VgaChipset, public emupc::IoDevice {
 public:
  PartialTseng(uint8_t port_bits, uint8_t crtc_bits)
      : port_bits_(port_bits),
        crtc_bits_(crtc_bits),
        crtc_extension_(
            [this](uint8_t i, bool) -> std::optional<uint8_t> {
              if (i != 0x33) return std::nullopt;
              return crtc_33h_;
            },
            [this](uint8_t i, uint8_t v) {
              if (i != 0x33) return false;
              crtc_33h_ = uint8_t(v & crtc_bits_);
              return true;
            }) {}

  const char* name() const override { return "partial Tseng"; }
  bool holds_memory(unsigned kb) const override { return kb == 512; }
  void attach(const Host& host) override {
    core_ = &host.core;
    host.bus.attach(0x3CD, 0x3CD, *this, name());
    host.core.crtc().set_extension(&crtc_extension_);
  }

  uint8_t in(uint16_t) override { return segment_; }
  void out(uint16_t, uint8_t value) override {
    segment_ = uint8_t(value & port_bits_);
    core_->set_bank_offsets(0, (segment_ & 0x07) * 0x10000u);
  }

 private:
  uint8_t port_bits_, crtc_bits_;
  emupc::ExtensionFunctions crtc_extension_;
  emupc::VgaCore* core_ = nullptr;
  uint8_t segment_ = 0;
  uint8_t crtc_33h_ = 0x08;
};

struct Card {
  const char* name;
  std::function<std::unique_ptr<Machine>()> machine;
  uint8_t id;  // what the identification finds
  // The registers that the tests which ran leave changed, and nothing else.
  std::set<std::string> left_changed;
};

void PrintTo(const Card& c, std::ostream* os) { *os << c.name; }

std::unique_ptr<Machine> vga_card(ChipsetKind kind, uint16_t kb) {
  emupc::MachineConfig c;
  c.chipset = kind;
  c.video_memory_kb = kb;
  return std::make_unique<Machine>(c);
}

std::unique_ptr<Machine> partial_tseng(uint8_t port_bits, uint8_t crtc_bits) {
  emupc::MachineConfig c;
  c.video_memory_kb = 512;
  return std::make_unique<Machine>(c, std::make_unique<PartialTseng>(port_bits, crtc_bits));
}

auto card(ChipsetKind kind, uint16_t kb) {
  return [=] { return vga_card(kind, kb); };
}

const Card cards[] = {
    {"plain_VGA", card(ChipsetKind::none, 256), id::none, {}},
    {"EGA",
     [] {
       emupc::MachineConfig c;
       c.adapter = emupc::AdapterKind::ega_colour;
       return std::make_unique<Machine>(c);
     },
     id::none,
     {}},
    {"ATI", card(ChipsetKind::ati, 512), id::ati, {}},
    {"Everex", card(ChipsetKind::everex, 512), id::everex, {}},
    {"Everex_board_with_Trident", card(ChipsetKind::everex_trident, 512), id::trident, {}},
    {"Trident", card(ChipsetKind::trident, 1024), id::trident, {}},
    {"Video_Seven", card(ChipsetKind::video_seven, 512), id::video_seven, {}},
    // Its lock register keeps the last value the test wrote.
    {"Video_Seven_chip_without_its_BIOS",
     card(ChipsetKind::video_seven_registers_only, 512),
     id::none,
     {"SEQ 06h"}},
    // Open, its lock lets the memory size be read in PR1 (0Bh), locked 00h.
    {"Paradise", card(ChipsetKind::paradise, 512), id::paradise, {"GC 0Bh", "GC 0Fh"}},
    {"Chips_and_Technologies", card(ChipsetKind::chips, 512), id::chips, {}},
    {"ET3000", card(ChipsetKind::et3000, 512), id::et3000, {}},
    {"ET4000", card(ChipsetKind::et4000, 1024), id::et4000, {}},
    {"Ahead_A", card(ChipsetKind::ahead_a, 512), id::ahead_a, {"GC 0Fh"}},
    {"Ahead_B", card(ChipsetKind::ahead_b, 512), id::ahead_b, {"GC 0Fh"}},
    {"Oak", card(ChipsetKind::oak, 512), id::oak, {"OAK index"}},
    {"segment_select_without_bit_7", [] { return partial_tseng(0x7F, 0x0F); }, id::none, {}},
    {"CRTC_33h_keeping_bits_1_and_3", [] { return partial_tseng(0xFF, 0x0A); }, id::et3000, {}},
    {"neither_keeps_the_test_values", [] { return partial_tseng(0x7F, 0x0A); }, id::none, {}},
};

// Every register value a program could find changed, read without side effects: the
// three indexed files (standard indexes and the chipset's extensions), the
// miscellaneous output, where the CPU window lies in video memory, the chipset's own
// index ports, and the colour text screen in the first two 4K steps of the window.
std::map<std::string, unsigned> registers(const Machine& m) {
  std::map<std::string, unsigned> r;
  const emupc::VgaCore& vga = *m.vga();
  char name[16];
  for (unsigned i = 0; i < 256; ++i) {
    std::snprintf(name, sizeof name, "SEQ %02Xh", i);
    r[name] = vga.sequencer().peek(uint8_t(i));
    std::snprintf(name, sizeof name, "GC %02Xh", i);
    r[name] = vga.graphics().peek(uint8_t(i));
    std::snprintf(name, sizeof name, "CRTC %02Xh", i);
    r[name] = vga.crtc().peek(uint8_t(i));
  }
  r["misc output"] = vga.misc_output();
  r["read bank offset"] = vga.memory().read_bank_offset();
  r["write bank offset"] = vga.memory().write_bank_offset();
  for (unsigned plane = 0; plane < 2; ++plane)
    for (unsigned off = 0; off < 0x2000; ++off) {
      std::snprintf(name, sizeof name, "plane %u %04Xh", plane, off);
      r[name] = vga.memory().peek(plane, off);
    }
  return r;
}

// The chipset's own index registers, which the register files do not hold: read
// through the bus as the program would, on a copy of nothing else.
void add_oak_index(Machine& m, std::map<std::string, unsigned>& r) {
  if (m.config().chipset == ChipsetKind::oak) r["OAK index"] = m.bus().in8(0x3DE) & 0x1F;
}

std::set<std::string> changed(const std::map<std::string, unsigned>& before,
                              const std::map<std::string, unsigned>& after) {
  std::set<std::string> names;
  for (const auto& [name, value] : before)
    if (after.at(name) != value) names.insert(name);
  return names;
}

struct Identified {
  uint8_t id = 0xFF;
  std::vector<TraceEvent> trace;
};

// identify_chipset() of the viewer core on the machine, with the picture executable
// loaded whose state record it writes.
Identified identify(Machine& m) {
  const std::vector<uint8_t> exe =
      planar_test::picture(line_test::line_parts(0x13, 320, 1, 0, true, {}));
  m.dos().load(exe, {});
  Identified out;
  host::PlatformBinding binding(m);
  m.trace().clear();
  identify_chipset();
  out.id = state().adapter.chipset_id;
  out.trace = m.trace().events();
  return out;
}

class ViewerIdentification : public testing::TestWithParam<Card> {};

TEST_P(ViewerIdentification, GivesBackWhatItFoundButTheRegistersItIsKnownBy) {
  const Card& c = GetParam();
  const std::unique_ptr<Machine> m = c.machine();
  auto before = registers(*m);
  add_oak_index(*m, before);
  const Identified found = identify(*m);
  auto after = registers(*m);
  add_oak_index(*m, after);
  EXPECT_EQ(int(found.id), int(c.id));
  EXPECT_EQ(changed(before, after), c.left_changed);
}

INSTANTIATE_TEST_SUITE_P(EveryCard, ViewerIdentification, testing::ValuesIn(cards),
                         [](const auto& tp) { return std::string(tp.param.name); });

// The Ahead test reads graphics controller 0Fh back only after a pause: on the Ahead
// cards, which it finds, and on a plain VGA, where it runs and fails.
TEST(AheadTest, PausesBetweenItsWriteAndItsRead) {
  for (const ChipsetKind kind : {ChipsetKind::ahead_a, ChipsetKind::ahead_b, ChipsetKind::none}) {
    const std::unique_ptr<Machine> m = vga_card(kind, kind == ChipsetKind::none ? 256 : 512);
    const std::vector<TraceEvent> trace = identify(*m).trace;
    size_t at = 0;
    while (at < trace.size() && !(trace[at].kind == TraceEvent::Kind::port_out16 &&
                                  trace[at].port == 0x3CE && trace[at].value == 0x200F))
      ++at;
    ASSERT_LT(at, trace.size()) << "no write of 20h to graphics controller 0Fh, kind " << int(kind);
    std::vector<std::string> next;
    for (size_t i = at + 1; i < trace.size() && i <= at + 2; ++i)
      next.push_back(emupc::describe(trace[i]).substr(0, 12));
    EXPECT_EQ(next, (std::vector<std::string>{"io delay", "in8 03CFh ->"})) << int(kind);
  }
}

}  // namespace

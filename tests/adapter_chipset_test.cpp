// The super-VGA mode lookup and the bank routines as the viewer core runs them: the
// table's tie-breaks, the banks each chip reaches, and the port traffic of every bank
// routine for the worked bank number 5.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adapter/chipset.h"
#include "adapter/mode_tables.h"
#include "driver/program_end.h"
#include "driver/resident.h"
#include "payload/picture_header.h"
#include "tests/support/line_coded.h"
#include "tests/support/planar.h"
#include "viewer_host/binding.h"
#include "viewer_host/run_viewer.h"

namespace {

namespace chipset = format::chipset;
using emupc::TraceEvent;

// One lookup: the captured values go into the picture's header, while present_id is planted in the
// viewer's state as the chipset found. Video Seven at 720x540, from a capture made on an ET3000 in
// mode 2Fh, must end with 68h in the header.
struct LookupCase {
  const char* name;
  uint16_t width, height;
  bool colours_256;
  // The chipset and mode as the header records them. When captured_id equals present_id, the
  // captured mode is either kept or refused; otherwise the mode must come from the table.
  uint8_t captured_id;
  uint8_t present_id;
  uint8_t captured_mode;
  uint8_t mode;  // what the lookup leaves in the header, no_mode for none
};

// GoogleTest finds this by argument lookup and prints the name in its messages instead of the
// bytes of the row.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

// The bank limits follow from 64K banks at one byte a pixel. 640x400 is 256000 bytes and fits
// Everex's four banks (262144), but 640x480 is 307200 and needs a fifth. 800x600 is 480000 bytes,
// within the ET3000's eight banks, while 1024x768 fills twelve. A row's name becomes part of the
// test's name, so it must be unique and hold letters, digits and underscores alone.
const LookupCase lookup_cases[] = {
    {"TridentCaptureOnEt4000", 640, 480, true, chipset::trident, chipset::et4000, 0x5D, 0x2E},
    {"TridentCaptureOnParadise", 640, 480, true, chipset::trident, chipset::paradise, 0x5D, 0x5F},
    {"SameChipsetKeepsItsMode", 720, 540, true, chipset::trident, chipset::trident, 0x77, 0x77},
    {"NoChipsetKeepsMode13h", 320, 200, true, chipset::none, chipset::none, 0x13, 0x13},
    {"NoChipsetKeepsMode12hIn16Colours", 1024, 768, false, chipset::none, chipset::none, 0x12,
     0x12},
    // Its own capture keeps a mode the table does not list for its size (a standard one),
    // but where the table lists the chipset's mode, a kept number must be that one.
    {"OwnCaptureInItsListedMode", 640, 480, true, chipset::paradise, chipset::paradise, 0x5F, 0x5F},
    {"OwnCaptureOfAStandardMode", 320, 200, true, chipset::et4000, chipset::et4000, 0x13, 0x13},
    {"OwnCaptureWithADamagedModeByte", 640, 480, true, chipset::paradise, chipset::paradise, 0x13,
     no_mode},
    {"OwnCaptureInAnotherChipsetsNumber", 640, 480, true, chipset::et4000, chipset::et4000, 0x5F,
     no_mode},
    {"OwnCaptureIn16ColoursWithADamagedModeByte", 800, 600, false, chipset::et4000, chipset::et4000,
     0x12, no_mode},
    {"OwnCaptureOfAWidthOnlyRowInItsMode", 640, 300, true, chipset::trident, chipset::trident, 0x5D,
     0x5D},
    {"Size720x540OnVideoSeven", 720, 540, true, chipset::et3000, chipset::video_seven, 0x2F, 0x68},
    {"Size720x540OnTrident", 720, 540, true, chipset::video_seven, chipset::trident, 0x68, no_mode},
    {"Size800x600In256OnParadise", 800, 600, true, chipset::ati, chipset::paradise, 0x63, no_mode},
    {"Size800x600In16OnParadise", 800, 600, false, chipset::ati, chipset::paradise, 0x54, 0x58},
    // No exact row: the last row of equal width.
    {"Size640x300OnParadise", 640, 300, true, chipset::ati, chipset::paradise, 0x62, 0x5F},
    {"Size640x300OnEt3000", 640, 300, true, chipset::ati, chipset::et3000, 0x62, 0x2E},
    {"Size720x400OnVideoSeven", 720, 400, true, chipset::et3000, chipset::video_seven, 0x2F, 0x68},
    {"Size720x400OnEt3000", 720, 400, true, chipset::video_seven, chipset::et3000, 0x68, 0x2F},
    {"Size1024x600In16OnAti", 1024, 600, false, chipset::oak, chipset::ati, 0x56, 0x65},
    // An exact row wins over the width-only rows before it.
    {"Size640x400OnEt4000", 640, 400, true, chipset::ati, chipset::et4000, 0x61, 0x2F},
    {"Size320x200OnAnotherChipset", 320, 200, true, chipset::ati, chipset::et4000, 0x13, no_mode},
    {"ChipsetCaptureWithoutChipset", 640, 480, true, chipset::et4000, chipset::none, 0x2E, no_mode},
    {"Size640x480In16", 640, 480, false, chipset::trident, chipset::et4000, 0x12, no_mode},
    // The chips whose bank routine ends below a picture's last bank.
    {"EverexReachesFourBanks", 640, 400, true, chipset::ati, chipset::everex, 0x61, 0x14},
    {"EverexBelow640x480", 640, 480, true, chipset::ati, chipset::everex, 0x62, no_mode},
    {"Et3000Reaches800x600", 800, 600, true, chipset::ati, chipset::et3000, 0x63, 0x30},
    {"Et3000Below1024x768", 1024, 768, true, chipset::et4000, chipset::et3000, 0x38, no_mode},
    {"Et3000Below1024x768ItsOwnCapture", 1024, 768, true, chipset::et3000, chipset::et3000, 0x38,
     no_mode},
    {"Et3000In16ColoursNeedsNoBanks", 1024, 768, false, chipset::et4000, chipset::et3000, 0x37,
     0x37},
};

class SvgaModeLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(SvgaModeLookup, LeavesThePresentChipsetsModeInTheHeader) {
  const LookupCase& c = GetParam();
  // The list of lines is empty because the lookup is driven by the header's mode, size, chipset
  // and colours, not by picture data.
  const builder::PayloadParts parts =
      line_test::line_parts(c.captured_mode, c.width, c.height, c.captured_id, c.colours_256, {});
  const uint8_t present = c.present_id;
  uint8_t mode = 0;
  // The lambda runs as the program's entry in place of the viewer's usual course, so just these
  // steps happen. Its result leaves through the captured variable mode.
  const host::ViewerRun run =
      host::run_with_entry(planar_test::picture(parts), {}, [&](uint16_t psp) {
        state().driver.psp_segment = psp;
        load_picture_header(!buffer_mode());
        // Set by hand instead of by identification, so that any pair of chipsets can be tried
        // without building the matching card. It has to stand before the lookup, as does the
        // loaded header.
        state().adapter.chipset_id = present;
        look_up_svga_mode();
        // Read while the program's state is still in place, before end_program() finishes the run.
        mode = picture_mode();
        end_program();
      });
  // A run that stopped early would leave mode at its initial 0, so the exit code is checked before
  // the mode is compared.
  ASSERT_EQ(run.exit_code, 0) << run.guard_violation;
  // Widened to int because a uint8_t would be printed as a character.
  EXPECT_EQ(int(mode), int(c.mode));
}

INSTANTIATE_TEST_SUITE_P(TablesAndBanks, SvgaModeLookup, testing::ValuesIn(lookup_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

// The port traffic of one bank selection, described as the trace describes it.
std::vector<TraceEvent> bank_traffic(uint8_t id, const std::vector<uint16_t>& banks) {
  // A 320x1 picture without line data: it merely gives the viewer core a program to run in, and
  // none of it is drawn.
  const builder::PayloadParts parts = line_test::line_parts(0x13, 320, 1, 0, true, {});
  std::vector<TraceEvent> events;
  host::run_with_entry(planar_test::picture(parts), {}, [&](uint16_t psp) {
    state().driver.psp_segment = psp;
    state().adapter.chipset_id = id;
    emupc::Machine& m = host::bound_machine();
    // Cleared after the setup and copied before end_program(), so that the events are those of the
    // selections alone.
    m.trace().clear();
    // All the banks are selected within one run, so the current bank carries over from one to the
    // next. Another call of bank_traffic() starts a new run.
    for (uint16_t b : banks) select_bank(b);
    events = m.trace().events();
    end_program();
  });
  std::vector<TraceEvent> ports;
  // Interrupts and notes can fall between the port accesses and would upset the counts and the
  // exact comparison. Other kinds of event stay in.
  for (const TraceEvent& e : events)
    if (e.kind != TraceEvent::Kind::interrupt && e.kind != TraceEvent::Kind::hardware_interrupt &&
        e.kind != TraceEvent::Kind::note)
      ports.push_back(e);
  return ports;
}

std::vector<std::string> described(const std::vector<TraceEvent>& events) {
  std::vector<std::string> out;
  for (const TraceEvent& e : events) out.push_back(emupc::describe(e));
  return out;
}

// The value a read of the sequence returned: the n-th read of the port.
uint8_t read_value(const std::vector<TraceEvent>& events, uint16_t port, int n = 0) {
  // The order of the conditions matters: n counts down on matching reads alone, so n = 1 skips the
  // first read of the port and returns the second.
  for (const TraceEvent& e : events)
    if (e.kind == TraceEvent::Kind::port_in8 && e.port == port && n-- == 0) return uint8_t(e.value);
  // Records the failure without leaving the function, which must return a value. The caller goes
  // on with 0.
  ADD_FAILURE() << "no read of port " << port;
  return 0;
}

// What a routine writes may depend on what it read from the card, so the expected traffic is
// computed from the recorded run instead of being a fixed list.
struct BankCase {
  const char* name;
  uint8_t id;
  // The traffic for bank 5, given what the routine's reads returned.
  std::function<std::vector<std::string>(const std::vector<TraceEvent>&)> expected;
};

void PrintTo(const BankCase& c, std::ostream* os) { *os << c.name; }

// These three helpers must match the wording of emupc::describe() to the letter, since the traffic
// is compared as text.
std::string out8(uint16_t p, uint8_t v) {
  char t[32];
  std::snprintf(t, sizeof t, "out8 %04Xh %02Xh", p, v);
  return t;
}
// A word write puts its low byte, the index, at the port and its high byte, the value, at the next
// one: index 0Fh with value 05h reads 050Fh.
std::string out16(uint16_t p, uint8_t index, uint8_t v) {
  char t[32];
  std::snprintf(t, sizeof t, "out16 %04Xh %04Xh", p, unsigned(v << 8 | index));
  return t;
}
std::string in8(uint16_t p, uint8_t v) {
  char t[32];
  std::snprintf(t, sizeof t, "in8 %04Xh -> %02Xh", p, v);
  return t;
}

using Events = std::vector<TraceEvent>;

const BankCase bank_cases[] = {
    {"Ati", chipset::ati,
     [](const Events& e) {
       // Bank 5 shifted left once is 0Ah, in bits 1 to 4; the mask E1h keeps the other bits. A
       // read of FFh must thus be written back as EBh.
       const uint8_t r = read_value(e, 0x1CF);
       return std::vector<std::string>{out8(0x1CE, 0xB2), in8(0x1CF, r),
                                       out16(0x1CE, 0xB2, uint8_t((r & 0xE1) | 5 << 1))};
     }},
    {"Everex", chipset::everex,
     [](const Events& e) {
       // Bank 5 is 101b, so bit 0 is set and bit 1 clear. The miscellaneous output is read at 3CCh
       // but written at 3C2h.
       const uint8_t r = read_value(e, 0x3C5), misc = read_value(e, 0x3CC);
       // Bank bit 0 into bit 7 of sequencer 08h; bank bit 1 clear sets misc bit 5.
       return std::vector<std::string>{out8(0x3C4, 0x08), in8(0x3C5, r),
                                       out16(0x3C4, 0x08, uint8_t(r | 0x80)), in8(0x3CC, misc),
                                       out8(0x3C2, uint8_t(misc | 0x20))};
     }},
    {"Trident", chipset::trident,
     [](const Events& e) {
       // Bank 5 with bit 1 inverted is 7. The second read enters no write; its value appears in
       // its own trace entry alone.
       const uint8_t gc6 = read_value(e, 0x3CF), version = read_value(e, 0x3C5);
       return std::vector<std::string>{
           out8(0x3CE, 0x06), in8(0x3CF, gc6),     out16(0x3CE, 0x06, uint8_t(gc6 | 0x04)),
           out8(0x3C4, 0x0B), in8(0x3C5, version), out16(0x3C4, 0x0E, 0x07)};
     }},
    {"VideoSeven", chipset::video_seven,
     [](const Events& e) {
       // The low four bits of F6h become 5 and the high four are kept, so a read of F0h is written
       // back as F5h.
       const uint8_t f6 = read_value(e, 0x3C5), misc = read_value(e, 0x3CC);
       return std::vector<std::string>{out16(0x3C4, 0x06, 0xEA),
                                       out16(0x3C4, 0xF9, 0x01),
                                       out8(0x3C4, 0xF6),
                                       in8(0x3C5, f6),
                                       out16(0x3C4, 0xF6, uint8_t((f6 & 0xF0) | 0x05)),
                                       in8(0x3CC, misc),
                                       out8(0x3C2, uint8_t(misc & ~0x20))};
     }},
    {"Paradise", chipset::paradise,
     [](const Events&) {
       // A 64K bank is sixteen of the register's 4K steps, so bank 5 is 50h.
       return std::vector<std::string>{out16(0x3CE, 0x0F, 0x05), out16(0x3CE, 0x09, 0x50)};
     }},
    {"Chips", chipset::chips,
     [](const Events&) {
       // The last write counts four steps to a bank: 5 * 4 = 20, or 14h.
       return std::vector<std::string>{out16(0x46E8, 0x1E, 0x00), out16(0x0103, 0x80, 0x00),
                                       out16(0x46E8, 0x0E, 0x00), out16(0x3D6, 0x10, 0x14)};
     }},
    {"Et3000", chipset::et3000,
     [](const Events&) { return std::vector<std::string>{out8(0x3CD, 0x6D)}; }},
    {"Et4000", chipset::et4000,
     [](const Events&) {
       // The last write holds the bank in both halves, for writing and for reading, so that both
       // move together.
       return std::vector<std::string>{out8(0x3BF, 0x03), out8(0x3D8, 0xA0), out8(0x3CD, 0x55)};
     }},
    {"AheadA", chipset::ahead_a,
     [](const Events& e) {
       // The bank is split: bit 0 goes to misc bit 5, set here, and the rest, 5 >> 1 = 2, to the
       // low three bits of the value read at 3D0h. A read of FFh gives FAh.
       const uint8_t misc = read_value(e, 0x3CC), r = read_value(e, 0x3D0);
       return std::vector<std::string>{
           out16(0x3CE, 0x0F, 0x20), in8(0x3CC, misc), out8(0x3C2, uint8_t(misc | 0x20)),
           out8(0x3CF, 0x00),        in8(0x3D0, r),    out16(0x3CF, 0x00, uint8_t((r & 0xF8) | 2))};
     }},
    {"AheadB", chipset::ahead_b,
     [](const Events&) {
       // Bank 5 stands in both halves of the value, after the write to 0Fh.
       return std::vector<std::string>{out16(0x3CE, 0x0F, 0x20), out16(0x3CE, 0x0D, 0x55)};
     }},
    // The bank register's index goes with every bank.
    {"Oak", chipset::oak,
     [](const Events&) { return std::vector<std::string>{out16(0x3DE, 0x0D, 0x55)}; }},
};

class ViewerBankRoutine : public testing::TestWithParam<BankCase> {};

TEST_P(ViewerBankRoutine, WritesBankFiveThroughItsRegisters) {
  const BankCase& c = GetParam();
  const Events events = bank_traffic(c.id, {5});
  // Comparing whole lists makes an extra, missing or reordered access fail as well as a wrong
  // value.
  EXPECT_EQ(described(events), c.expected(events));
}

// The routine runs for the first selection of the run, bank 0 included, and again only
// when the bank changes.
TEST_P(ViewerBankRoutine, RunsOnlyWhenTheBankChanges) {
  const BankCase& c = GetParam();
  const size_t one = bank_traffic(c.id, {0}).size();
  // Without any traffic both comparisons below would hold as 0 = 0 and prove nothing.
  ASSERT_GT(one, 0u);
  EXPECT_EQ(bank_traffic(c.id, {0, 0, 0}).size(), one);
  // Three changes: the first selection of 0, then 0 to 1, then 1 back to 0. The repeats add
  // nothing.
  EXPECT_EQ(bank_traffic(c.id, {0, 0, 1, 1, 0}).size(), 3 * one);
}

INSTANTIATE_TEST_SUITE_P(EveryChipset, ViewerBankRoutine, testing::ValuesIn(bank_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

// Trident's bank bit 1 goes inverted, Everex's bank bit 1 clears misc bit 5.
TEST(ViewerBankBits, TridentAndEverexInvertBankBitOne) {
  auto last_write = [](const Events& e) { return emupc::describe(e.back()); };
  // Inverting bit 1 turns bank 0 into 2, bank 2 into 0 and bank 3 into 1.
  EXPECT_EQ(last_write(bank_traffic(chipset::trident, {0})), out16(0x3C4, 0x0E, 0x02));
  EXPECT_EQ(last_write(bank_traffic(chipset::trident, {2})), out16(0x3C4, 0x0E, 0x00));
  EXPECT_EQ(last_write(bank_traffic(chipset::trident, {3})), out16(0x3C4, 0x0E, 0x01));
  const Events everex = bank_traffic(chipset::everex, {2});
  const uint8_t misc = read_value(everex, 0x3CC);
  EXPECT_EQ(last_write(everex), out8(0x3C2, uint8_t(misc & ~0x20)));
  // Entry 2 is the sequencer write, after the index output and the read. Bank 2 has bit 0 clear,
  // so bit 7 must be cleared and the other bits kept.
  EXPECT_EQ(described(everex)[2], out16(0x3C4, 0x08, uint8_t(read_value(everex, 0x3C5) & 0x7F)));
}

}  // namespace

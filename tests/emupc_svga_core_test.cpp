// The super-VGA services of the VGA core and its BIOS, through a small chipset unit of
// the test's own: its BIOS lists one 256-colour and two 16-colour modes (one of them
// numbered like standard mode 02h, which only its own mode call reaches), and it banks
// the window through one port. The mode set programs the geometry, clears or keeps
// video memory and tells the unit; 256-colour memory is packed and banked in linear
// bytes, 16-colour planes run past 64K from A000h into B000h; the renderer shows both.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "emupc/bios/bios_data.h"
#include "emupc/chipsets/chipset.h"
#include "emupc/errors.h"
#include "emupc/machine.h"
#include "emupc/vga/core.h"
#include "emupc/vga/render.h"

namespace {

using emupc::Machine;
using emupc::MachineConfig;
using emupc::SvgaMode;
using emupc::VgaChipset;

// 3CDh bank select   xxxx xxxx  bank for reads and writes, 64K each
// INT 10h AX=0070h   its own mode call: BL = mode
class SvgaTestChipset : public VgaChipset, public emupc::IoDevice {
 public:
  static constexpr uint16_t bank_port = 0x3CD;
  std::vector<uint8_t> modes_set;  // what mode_set() was told
  bool own_call_result = false;

  bool open_128k = false;  // what its BIOS maps for the 16-colour modes

  const char* name() const override { return "super-VGA test chipset"; }
  bool opens_128k_for_planes() const override { return open_128k; }
  bool holds_memory(unsigned kb) const override { return kb == 1024; }
  void attach(const Host& host) override {
    core_ = &host.core;
    host.bus.attach(bank_port, bank_port, *this, name());
  }
  bool int10_first(Regs& r) override {
    if (r.ax != 0x0070) return false;
    own_call_result = bios_->set_svga_mode(r.bl);
    return true;
  }
  std::vector<SvgaMode> svga_modes() const override {
    return {{0x62, 640, 480, 256}, {0x64, 1024, 768, 16}, {0x02, 800, 600, 16}};
  }
  void attach_bios(emupc::VideoBiosServices& bios) override { bios_ = &bios; }
  void mode_set(uint8_t mode) override { modes_set.push_back(mode); }
  void misc_output_written(uint8_t value) override { misc_writes.push_back(value); }
  std::vector<uint8_t> misc_writes;

  uint8_t in(uint16_t) override { return bank_; }
  void out(uint16_t, uint8_t value) override {
    bank_ = value;
    core_->set_bank_offsets(value * 0x10000u, value * 0x10000u);
  }

 private:
  emupc::VgaCore* core_ = nullptr;
  emupc::VideoBiosServices* bios_ = nullptr;
  uint8_t bank_ = 0;
};

struct Plugged {
  std::unique_ptr<Machine> machine;
  SvgaTestChipset* chipset;
  emupc::VgaCore& vga() { return *machine->vga(); }
};

Plugged plugged(bool open_128k = false) {
  MachineConfig c;
  c.video_memory_kb = 1024;
  auto unit = std::make_unique<SvgaTestChipset>();
  unit->open_128k = open_128k;
  SvgaTestChipset* chipset = unit.get();
  return {std::make_unique<Machine>(c, std::move(unit)), chipset};
}

Regs int10(Machine& m, uint16_t ax, uint16_t bx = 0) {
  Regs r{};
  r.ax = ax;
  r.bx = bx;
  m.int_call(0x10, r);
  return r;
}

// Every byte of video memory F6h, so that a clear (or its absence) shows.
void poison(emupc::VgaCore& vga) {
  for (uint32_t a = 0; a < vga.memory().linear_bytes(); ++a) vga.memory().poke_linear(a, 0xF6);
}

bool all_of_memory(const emupc::VgaCore& vga, uint8_t value) {
  for (uint32_t a = 0; a < vga.memory().linear_bytes(); ++a)
    if (vga.memory().peek_linear(a) != value) return false;
  return true;
}

TEST(SvgaModeSet, TheStandardModeSetSetsTheChipsetsModeWithItsGeometryAndClearsAllMemory) {
  Plugged p = plugged();
  Machine& m = *p.machine;
  poison(p.vga());
  p.chipset->modes_set.clear();
  int10(m, 0x0062);
  ASSERT_TRUE(p.vga().svga_mode().has_value());
  EXPECT_EQ(p.vga().svga_mode()->width, 640);
  EXPECT_EQ(p.vga().svga_mode()->height, 480);
  EXPECT_EQ(p.vga().svga_mode()->colours, 256);
  EXPECT_TRUE(p.vga().memory().packed());
  EXPECT_TRUE(p.vga().sequencer().chain4());
  EXPECT_TRUE(all_of_memory(p.vga(), 0x00)) << "all 1M cleared, past the first 64K too";
  EXPECT_EQ(p.chipset->modes_set, (std::vector<uint8_t>{0x62}));
  EXPECT_EQ(m.memory().read8(emupc::bda::linear + emupc::bda::video_mode), 0x62);
  EXPECT_EQ(int10(m, 0x0F00).al, 0x62) << "the BIOS reports the mode";
  EXPECT_EQ(int10(m, 0x0F00).ah, 80) << "columns of 8 pixels";

  // Bit 7 keeps memory; a standard mode set ends the super-VGA mode.
  poison(p.vga());
  int10(m, 0x00E4);
  EXPECT_EQ(p.vga().svga_mode()->colours, 16);
  EXPECT_FALSE(p.vga().memory().packed());
  EXPECT_TRUE(all_of_memory(p.vga(), 0xF6));
  EXPECT_EQ(p.vga().graphics().window_first(), 0xA0000u);
  EXPECT_EQ(p.vga().graphics().window_end(), 0xB0000u) << "the 64K of mode 12h";
  int10(m, 0x0012);
  EXPECT_FALSE(p.vga().svga_mode().has_value());
  EXPECT_FALSE(p.vga().memory().packed());
  EXPECT_EQ(p.chipset->modes_set, (std::vector<uint8_t>{0x62, 0x64, 0x12}));
}

TEST(SvgaModeSet, TheUnitsOwnCallReachesNumbersThatTheStandardModeSetKeepsForItsOwnModes) {
  Plugged p = plugged();
  Machine& m = *p.machine;
  int10(m, 0x0002);
  EXPECT_FALSE(p.vga().svga_mode().has_value()) << "AH=00h AL=02h is the standard text mode";
  EXPECT_FALSE(p.vga().graphics().graphics());

  int10(m, 0x0070, 0x0002);
  EXPECT_TRUE(p.chipset->own_call_result);
  ASSERT_TRUE(p.vga().svga_mode().has_value());
  EXPECT_EQ(p.vga().svga_mode()->width, 800);
  EXPECT_EQ(int10(m, 0x0F00).al, 0x02);
  EXPECT_EQ(emupc::render_screen(p.vga()).width, 800u);

  EXPECT_THROW(int10(m, 0x0C0F, 0x0000), emupc::EmulationError)
      << "a pixel of a super-VGA mode is not taken for one of mode 02h";
  EXPECT_THROW(int10(m, 0x0600), emupc::EmulationError) << "nor a scroll";

  int10(m, 0x0070, 0x0055);
  EXPECT_FALSE(p.chipset->own_call_result) << "no such mode";
  EXPECT_EQ(p.vga().svga_mode()->width, 800) << "nothing changed";
  int10(m, 0x0055);
  EXPECT_EQ(int10(m, 0x0F00).al, 0x02) << "AH=00h ignores a number no BIOS has";
}

TEST(SvgaMemory, PackedBytesThroughBanksAreLinearAndTheRendererShowsALineAcrossABankBoundary) {
  Plugged p = plugged();
  Machine& m = *p.machine;
  int10(m, 0x0062);
  // Line 102 of 640 starts at byte 65280: 256 bytes in bank 0, 384 in bank 1.
  const uint32_t start = 102 * 640;
  m.out8(SvgaTestChipset::bank_port, 0);
  for (uint32_t x = 0; x < 256; ++x) m.write8(0xA000, uint16_t(0xFF00 + x), uint8_t(x + 1));
  m.out8(SvgaTestChipset::bank_port, 1);
  for (uint32_t x = 256; x < 640; ++x) m.write8(0xA000, uint16_t(x - 256), uint8_t(x + 1));
  for (uint32_t x = 0; x < 640; x += 97)
    EXPECT_EQ(p.vga().memory().peek_linear(start + x), uint8_t(x + 1)) << "column " << x;
  EXPECT_EQ(m.read8(0xA000, 0x017F), uint8_t(640)) << "read back through bank 1";
  m.out8(SvgaTestChipset::bank_port, 15);
  m.write8(0xA000, 0xFFFF, 0x77);
  EXPECT_EQ(p.vga().memory().peek_linear(0xFFFFF), 0x77) << "the last byte of 1M";

  // DAC colour k = (k, 63 - k, k / 2) for the values on the line.
  for (unsigned k = 0; k < 64; ++k) {
    m.out8(0x3C8, uint8_t(k));
    m.out8(0x3C9, uint8_t(k));
    m.out8(0x3C9, uint8_t(63 - k));
    m.out8(0x3C9, uint8_t(k / 2));
  }
  const emupc::RgbImage image = emupc::render_screen(p.vga());
  ASSERT_EQ(image.width, 640u);
  ASSERT_EQ(image.height, 480u);
  for (unsigned x : {0u, 62u, 255u, 256u, 300u}) {
    const uint8_t k = uint8_t((x + 1) & 0xFF);
    if (k >= 64) continue;
    const emupc::Rgb8 c = image.at(x, 102);
    EXPECT_EQ(c.r, emupc::dac6_to_8(k)) << "column " << x;
    EXPECT_EQ(c.g, emupc::dac6_to_8(uint8_t(63 - k))) << "column " << x;
  }
  EXPECT_EQ(image.at(5, 101).r, emupc::dac6_to_8(0)) << "the line above is colour 0";
  EXPECT_EQ(image.at(5, 101).g, emupc::dac6_to_8(63));
}

// Through the 64K window and the bank register, or through the 128K window that a BIOS
// may open instead, from A000h on into B000h.
TEST(SvgaMemory, A1024x768SixteenColourPictureReachesPast64KAndRendersInPlace) {
  for (const bool open_128k : {false, true}) {
    SCOPED_TRACE(open_128k ? "128K window" : "64K window and banks");
    Plugged p = plugged(open_128k);
    Machine& m = *p.machine;
    int10(m, 0x0064);
    EXPECT_EQ(p.vga().graphics().window_end(), open_128k ? 0xC0000u : 0xB0000u);
    // Pixel (x, y) gets colour (x / 8 + y) AND 0Fh, written plane by plane with the map
    // mask, 128 bytes a line through one running address from A000:0000.
    for (unsigned plane = 0; plane < 4; ++plane) {
      m.out16(0x3C4, uint16_t((1u << plane) << 8 | 0x02));
      for (uint32_t y = 0; y < 768; ++y)
        for (uint32_t col = 0; col < 128; ++col) {
          const uint32_t at = y * 128 + col;
          const uint8_t colour = uint8_t((col + y) & 0x0F);
          const uint8_t value = (colour >> plane & 1) ? 0xFF : 0x00;
          if (open_128k) {
            m.write8(uint16_t(0xA000 + (at >> 16) * 0x1000), uint16_t(at), value);
          } else {
            m.out8(SvgaTestChipset::bank_port, uint8_t(at >> 16));
            m.write8(0xA000, uint16_t(at), value);
          }
        }
    }
    m.out16(0x3C4, 0x0F02);
    EXPECT_EQ(p.vga().memory().peek(3, 98303), 0xFF) << "the last byte of plane 3, past 64K";

    // Attribute palette k -> DAC 16 + k; DAC 16 + k = (k * 4, 0, 63 - k * 4).
    m.in8(0x3DA);
    for (unsigned k = 0; k < 16; ++k) {
      m.out8(0x3C0, uint8_t(k));
      m.out8(0x3C0, uint8_t(16 + k));
    }
    m.out8(0x3C0, 0x20);
    for (unsigned k = 0; k < 16; ++k) {
      m.out8(0x3C8, uint8_t(16 + k));
      m.out8(0x3C9, uint8_t(k * 4));
      m.out8(0x3C9, 0);
      m.out8(0x3C9, uint8_t(63 - k * 4));
    }
    const emupc::RgbImage image = emupc::render_screen(p.vga());
    ASSERT_EQ(image.width, 1024u);
    ASSERT_EQ(image.height, 768u);
    for (auto [x, y] : {std::pair{0u, 0u}, {1023u, 767u}, {517u, 600u}, {8u, 512u}}) {
      const unsigned k = (x / 8 + y) & 0x0F;
      EXPECT_EQ(image.at(x, y).r, emupc::dac6_to_8(uint8_t(k * 4))) << x << "," << y;
      EXPECT_EQ(image.at(x, y).b, emupc::dac6_to_8(uint8_t(63 - k * 4))) << x << "," << y;
    }
  }
}

TEST(SvgaModeSet, TheUnitHearsOfEveryMiscellaneousOutputWriteTheProgramsAndTheBioss) {
  Plugged p = plugged();
  Machine& m = *p.machine;
  p.chipset->misc_writes.clear();
  m.out8(0x3C2, 0xC3);
  EXPECT_EQ(p.chipset->misc_writes, (std::vector<uint8_t>{0xC3}));
  EXPECT_EQ(m.in8(0x3CC), 0xC3) << "the core keeps the value";
  int10(m, 0x0062);
  ASSERT_EQ(p.chipset->misc_writes.size(), 2u) << "the mode set writes it once";
  EXPECT_EQ(p.chipset->misc_writes[1], m.in8(0x3CC));
}

TEST(SvgaModeSet, TheStateTableReportsTheModesColours) {
  Plugged p = plugged();
  Machine& m = *p.machine;
  for (auto [mode, colours] : {std::pair{uint8_t(0x62), 256}, {uint8_t(0x64), 16}}) {
    int10(m, mode);
    Regs r{};
    r.ax = 0x1B00;
    r.es = 0x0050;
    r.di = 0x0000;
    m.int_call(0x10, r);
    EXPECT_EQ(r.al, 0x1B);
    EXPECT_EQ(m.read16(0x0050, 0x27), colours) << "mode " << int(mode);
  }
}

}  // namespace

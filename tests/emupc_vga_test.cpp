// The EGA/VGA model of the emulated PC: the register files as a program reaches them
// through the ports, planar video memory behind the window, the retrace of input
// status 1, and the BIOS's mode set and palette services that program them. Values
// marked "DOSBox" were measured with probe programs under DOSBox 0.74 (machine=vgaonly
// and machine=ega).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "emupc/bios/bios_data.h"
#include "emupc/machine.h"
#include "emupc/vga/core.h"

namespace {

using emupc::AdapterKind;
using emupc::DacColour;
using emupc::Machine;
using emupc::MachineConfig;
using emupc::VgaCore;

std::unique_ptr<Machine> machine(AdapterKind adapter = AdapterKind::vga,
                                 std::optional<uint8_t> start_mode = {}) {
  MachineConfig c;
  c.adapter = adapter;
  c.start_mode = start_mode;
  return std::make_unique<Machine>(c);
}

Regs bios(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
          uint16_t es = 0) {
  Regs r{};
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.es = es;
  m.int_call(0x10, r);
  return r;
}

void set_mode(Machine& m, uint8_t mode) { bios(m, mode); }

uint8_t bda8(const Machine& m, uint16_t at) { return m.memory().read8(emupc::bda::linear + at); }
uint16_t bda16(const Machine& m, uint16_t at) { return m.memory().read16(emupc::bda::linear + at); }

void index_write(Machine& m, uint16_t port, uint8_t index, uint8_t value) {
  m.out8(port, index);
  m.out8(uint16_t(port + 1), value);
}
uint8_t index_read(Machine& m, uint16_t port, uint8_t index) {
  m.out8(port, index);
  return m.in8(uint16_t(port + 1));
}

// ---------------------------------------------------------------------------------
// Register files

TEST(VgaAttribute, FlipFlopAlternatesAndAStatusReadPutsItBackToIndex) {
  auto m = machine(AdapterKind::vga, 0x12);
  const VgaCore& vga = *m->vga();
  m->in8(0x3DA);
  m->out8(0x3C0, 0x02);
  EXPECT_EQ(m->in8(0x3C0), 0x02) << "the index reads back, palette address source clear";
  m->out8(0x3C0, 0xFF);  // data: all eight bits kept (DOSBox)
  EXPECT_EQ(vga.attribute().peek(0x02), 0xFF);
  m->out8(0x3C0, 0x03);  // the flip-flop is back at index
  EXPECT_EQ(vga.attribute().index(), 0x03);
  EXPECT_TRUE(vga.attribute().expecting_data());
  m->in8(0x3DA);  // reset in the middle: the next write is an index again
  EXPECT_FALSE(vga.attribute().expecting_data());
  m->out8(0x3C0, 0x04);
  m->out8(0x3C0, 0x2A);
  EXPECT_EQ(vga.attribute().peek(0x03), 0x03) << "register 03h untouched";
  EXPECT_EQ(vga.attribute().peek(0x04), 0x2A);
  EXPECT_EQ(m->in8(0x3C1), 0x2A) << "3C1h reads the selected register";
  EXPECT_FALSE(vga.attribute().expecting_data()) << "a 3C1h read does not toggle";

  // With the palette address source set the palette registers refuse writes (DOSBox),
  // the other registers take them.
  m->in8(0x3DA);
  m->out8(0x3C0, 0x21);
  m->out8(0x3C0, 0x15);
  m->in8(0x3DA);
  m->out8(0x3C0, 0x31);
  m->out8(0x3C0, 0x07);
  EXPECT_EQ(vga.attribute().peek(0x01), 0x01) << "mode 12h's palette value stays";
  EXPECT_EQ(vga.attribute().overscan(), 0x07);
  EXPECT_TRUE(vga.attribute().palette_address_source());

  // Only the status port that the I/O select bit chooses resets the flip-flop.
  m->out8(0x3C0, 0x11);
  m->in8(0x3BA);
  EXPECT_TRUE(vga.attribute().expecting_data()) << "3BAh is not decoded in a colour mode";
  EXPECT_EQ(m->in8(0x3BA), 0xFF);
}

TEST(VgaRegisters, EgaRegistersAreWriteOnlyButTheCrtc) {
  auto m = machine(AdapterKind::ega_colour, 0x10);
  const VgaCore& ega = *m->vga();
  m->in8(0x3DA);
  m->out8(0x3C0, 0x05);
  m->out8(0x3C0, 0x3F);
  EXPECT_EQ(ega.attribute().palette(5), 0x3F) << "written";
  // DOSBox machine=ega: FFh from the attribute controller, sequencer, graphics
  // controller, 3CCh and the DAC ports (which an EGA does not have); the CRTC reads back.
  for (uint16_t port : {0x3C0, 0x3C1, 0x3C4, 0x3C5, 0x3C7, 0x3C8, 0x3C9, 0x3CC, 0x3CE, 0x3CF})
    EXPECT_EQ(m->in8(port), 0xFF) << std::hex << port;
  EXPECT_EQ(index_read(*m, 0x3D4, 0x01), 0x4F);
  EXPECT_EQ(m->in8(0x3C2), 0x1F) << "input status 0 (DOSBox)";
  index_write(*m, 0x3C4, 0x02, 0x05);
  EXPECT_EQ(ega.sequencer().map_mask(), 0x05) << "writes take effect";
}

TEST(VgaCrtc, BitSevenOfRegister11hProtects00hTo07hOnAVgaOnly) {
  struct Case {
    AdapterKind adapter;
    bool protects;
  };
  for (const Case c : {Case{AdapterKind::vga, true}, Case{AdapterKind::ega_colour, false}}) {
    auto m = machine(c.adapter, 0x10);
    const VgaCore& vga = *m->vga();
    std::vector<uint8_t> before;
    for (uint8_t i = 0; i < 0x19; ++i) before.push_back(vga.crtc().peek(i));
    index_write(*m, 0x3D4, 0x11, uint8_t(before[0x11] | 0x80));
    for (uint8_t i = 0; i < 0x11; ++i) index_write(*m, 0x3D4, i, uint8_t(before[i] ^ 0x11));
    for (uint8_t i = 0; i < 0x11; ++i) {
      const bool protected_now = c.protects && i <= 0x07;
      EXPECT_EQ(vga.crtc().peek(i), protected_now ? before[i] : uint8_t(before[i] ^ 0x11))
          << emupc::adapter_name(c.adapter) << " index " << int(i)
          << (i == 7 ? " (the line compare bit too, DOSBox)" : "");
    }
    index_write(*m, 0x3D4, 0x11, uint8_t(before[0x11] & 0x7F));
    index_write(*m, 0x3D4, 0x00, 0x5A);
    EXPECT_EQ(vga.crtc().peek(0x00), 0x5A) << "writable again";
  }
}

TEST(VgaMisc, IoAddressSelectMovesTheCrtcAndStatusPort) {
  auto m = machine(AdapterKind::vga);
  const VgaCore& vga = *m->vga();
  EXPECT_EQ(m->in8(0x3CC), 0x67) << "mode 03h";
  EXPECT_EQ(index_read(*m, 0x3D4, 0x13), 0x28);
  m->out8(0x3C2, 0x66);
  EXPECT_EQ(vga.crtc_base(), 0x3B4);
  EXPECT_EQ(m->in8(0x3D5), 0xFF) << "3Dxh no longer decoded";
  EXPECT_EQ(m->in8(0x3DA), 0xFF);
  m->out8(0x3D4, 0x0C);  // lost
  EXPECT_EQ(index_read(*m, 0x3B4, 0x13), 0x28) << "the same CRTC at 3B4h";
  m->in8(0x3BA);
  m->out8(0x3C0, 0x31);
  m->in8(0x3DA);
  EXPECT_TRUE(vga.attribute().expecting_data()) << "3DAh no longer resets the flip-flop";
  m->in8(0x3BA);
  EXPECT_FALSE(vga.attribute().expecting_data());
  EXPECT_EQ(m->in8(0x3C2), 0x70) << "input status 0 (DOSBox)";
}

TEST(VgaDac, IndexesAutoIncrementSixBitValuesAndState) {
  auto m = machine(AdapterKind::vga);
  const VgaCore& vga = *m->vga();
  // The sequence measured under DOSBox.
  m->out8(0x3C7, 0x05);
  EXPECT_EQ(m->in8(0x3C8), 0x06);
  EXPECT_EQ(m->in8(0x3C7), 0x03);
  m->out8(0x3C8, 0x07);
  EXPECT_EQ(m->in8(0x3C7), 0x00);
  EXPECT_EQ(m->in8(0x3C8), 0x07);
  for (uint8_t v : {0xFF, 0x40, 0x3F, 0x01, 0x02, 0x83}) m->out8(0x3C9, v);
  EXPECT_EQ(m->in8(0x3C8), 0x09) << "two colours written";
  EXPECT_EQ(vga.dac().colour(7), (DacColour{0x3F, 0x00, 0x3F}));
  EXPECT_EQ(vga.dac().colour(8), (DacColour{0x01, 0x02, 0x03}));
  m->out8(0x3C7, 0x07);
  std::vector<uint8_t> read;
  for (int i = 0; i < 6; ++i) read.push_back(m->in8(0x3C9));
  EXPECT_EQ(read, (std::vector<uint8_t>{0x3F, 0x00, 0x3F, 0x01, 0x02, 0x03}));
  EXPECT_EQ(m->in8(0x3C8), 0x08) << "reads leave the write index (DOSBox)";
  // 256 colours in a row wrap to colour 0.
  m->out8(0x3C8, 0xFF);
  for (uint8_t v : {0x11, 0x12, 0x13, 0x21, 0x22, 0x23}) m->out8(0x3C9, v);
  EXPECT_EQ(vga.dac().colour(0xFF), (DacColour{0x11, 0x12, 0x13}));
  EXPECT_EQ(vga.dac().colour(0x00), (DacColour{0x21, 0x22, 0x23}));
}

// ---------------------------------------------------------------------------------
// Video memory

TEST(VgaMemory, MapMaskReadMapSelectAndTheWriteModes) {
  auto m = machine(AdapterKind::vga, 0x12);
  const VgaCore& vga = *m->vga();
  auto planes_at = [&](uint32_t off) {
    std::vector<uint8_t> v;
    for (unsigned p = 0; p < 4; ++p) v.push_back(vga.memory().peek(p, off));
    return v;
  };
  using Bytes = std::vector<uint8_t>;
  // Map mask 04h: only plane 2 changes.
  index_write(*m, 0x3C4, 0x02, 0x04);
  m->write8(0xA000, 0x0010, 0xC3);
  EXPECT_EQ(planes_at(0x10), (Bytes{0, 0, 0xC3, 0}));
  for (uint8_t plane = 0; plane < 4; ++plane) {
    index_write(*m, 0x3CE, 0x04, plane);
    EXPECT_EQ(m->read8(0xA000, 0x0010), plane == 2 ? 0xC3 : 0x00) << int(plane);
  }

  index_write(*m, 0x3C4, 0x02, 0x0F);
  // Write mode 0 with set/reset enabled for planes 0 and 3 and set/reset value 0001b:
  // plane 0 all ones, plane 3 zeros, planes 1 and 2 the CPU byte; bit mask F0h keeps
  // the low nibble of the latches that a read loaded first.
  m->write8(0xA000, 0x0020, 0x0F);  // all planes 0Fh
  index_write(*m, 0x3CE, 0x00, 0x01);
  index_write(*m, 0x3CE, 0x01, 0x09);
  index_write(*m, 0x3CE, 0x08, 0xF0);
  m->read8(0xA000, 0x0020);
  m->write8(0xA000, 0x0020, 0xA5);
  EXPECT_EQ(planes_at(0x20), (Bytes{0xFF, 0xAF, 0xAF, 0x0F}));

  // Write mode 1 copies the latches.
  index_write(*m, 0x3CE, 0x05, 0x01);
  m->read8(0xA000, 0x0020);
  m->write8(0xA000, 0x0030, 0x00);
  EXPECT_EQ(planes_at(0x30), (Bytes{0xFF, 0xAF, 0xAF, 0x0F}));

  // Write mode 2: bit p of the CPU byte fills plane p, through the bit mask; XOR.
  index_write(*m, 0x3CE, 0x05, 0x02);
  index_write(*m, 0x3CE, 0x03, 0x18);
  index_write(*m, 0x3CE, 0x08, 0x81);
  m->read8(0xA000, 0x0020);
  m->write8(0xA000, 0x0020, 0x06);
  EXPECT_EQ(planes_at(0x20), (Bytes{0xFF, 0x2E, 0x2E, 0x0F}));

  // Write mode 3: set/reset through the rotated CPU byte ANDed with the bit mask.
  index_write(*m, 0x3CE, 0x03, 0x01);  // rotate right by 1, replace
  index_write(*m, 0x3CE, 0x05, 0x03);
  index_write(*m, 0x3CE, 0x00, 0x0C);
  index_write(*m, 0x3CE, 0x08, 0xFF);
  m->read8(0xA000, 0x0040);         // zeros
  m->write8(0xA000, 0x0040, 0x03);  // rotated: 81h
  EXPECT_EQ(planes_at(0x40), (Bytes{0x00, 0x00, 0x81, 0x81}));

  // Read mode 1: where planes 2 and 3 (don't care 0Ch) hold colour 1100b.
  index_write(*m, 0x3CE, 0x05, 0x08);
  index_write(*m, 0x3CE, 0x02, 0x0C);
  index_write(*m, 0x3CE, 0x07, 0x0C);
  EXPECT_EQ(m->read8(0xA000, 0x0040), 0x81);
  index_write(*m, 0x3CE, 0x02, 0x00);
  index_write(*m, 0x3CE, 0x07, 0x03);
  EXPECT_EQ(m->read8(0xA000, 0x0040), 0xFF) << "planes 0 and 1 hold colour 00b everywhere";
}

TEST(VgaMemory, ChainFourAndOddEvenAddressing) {
  auto m = machine(AdapterKind::vga, 0x13);
  const VgaCore& vga = *m->vga();
  for (uint16_t off = 0; off < 8; ++off) m->write8(0xA000, off, uint8_t(0x10 + off));
  // Byte a: plane a & 3 at offset a & ~3.
  for (unsigned a = 0; a < 8; ++a) EXPECT_EQ(vga.memory().peek(a & 3, a & ~3u), 0x10 + a) << a;
  EXPECT_EQ(vga.memory().peek(1, 1), 0x07)
      << "the bytes in between are not reached: the boot screen's attribute is still there";
  EXPECT_EQ(m->read8(0xA000, 5), 0x15);

  // Text: characters in plane 0 at even offsets, attributes in plane 1 at odd ones.
  set_mode(*m, 0x03);
  m->write16(0xB800, 0x00A0, 0x1E41);
  EXPECT_EQ(vga.memory().peek(0, 0xA0), 0x41);
  EXPECT_EQ(vga.memory().peek(1, 0xA1), 0x1E);
  EXPECT_EQ(m->read16(0xB800, 0x00A0), 0x1E41);
  EXPECT_EQ(m->read8(0xA000, 0x0000), 0xFF) << "A0000h is outside the text window";
}

TEST(VgaMemory, TheWindowFollowsTheMemoryMapAndTheEnableBit) {
  struct Case {
    uint8_t map;
    uint32_t inside, outside;
  };
  const Case cases[] = {
      {0, 0xBFFFF, 0xC0000}, {1, 0xAFFFF, 0xB0000}, {2, 0xB7FFF, 0xB8000}, {3, 0xB8000, 0xB7FFF}};
  for (const Case& c : cases) {
    auto m = machine(AdapterKind::vga, 0x12);
    index_write(*m, 0x3CE, 0x06, uint8_t(0x01 | c.map << 2));
    m->memory().write8(c.inside, 0x5A);
    EXPECT_EQ(m->memory().read8(c.inside), 0x5A) << int(c.map);
    m->memory().write8(c.outside, 0x5A);
    EXPECT_NE(m->memory().read8(c.outside), 0x5A) << int(c.map);
    m->out8(0x3C2, 0xE1);  // RAM disabled
    EXPECT_EQ(m->memory().read8(c.inside), 0xFF) << int(c.map);
  }
}

// ---------------------------------------------------------------------------------
// Input status 1

// The time between two retrace starts and the retrace's length, found by polling as
// a program does (each port read costs virtual time).
struct Measured {
  double hz;
  double retrace_us;
};
Measured measure_retrace(Machine& m) {
  const uint16_t status = m.vga()->status_port();
  auto wait = [&](bool in_retrace) {
    for (long i = 0; i < 200000; ++i)
      if (bool(m.in8(status) & 0x08) == in_retrace) return m.clock().now();
    ADD_FAILURE() << "the poll did not end";
    return m.clock().now();
  };
  wait(false);
  const emupc::Nanoseconds start = wait(true);
  const emupc::Nanoseconds end = wait(false);
  const emupc::Nanoseconds next = wait(true);
  return Measured{1e9 / double(next - start), double(end - start) / 1000.0};
}

TEST(VgaStatus, RetracePollsEndAtTheRatesOfTheRealAdapters) {
  struct Case {
    AdapterKind adapter;
    uint8_t mode;
    // The frame rate of the mode's clock, character clocks and lines (VGA: 31.47 kHz
    // lines, 449 or 525 of them; EGA: 21.85 kHz and 365 lines at 350, 15.70 kHz and 261
    // at 200; the monochrome display 18.43 kHz and 369), and the retrace lines that
    // the mode's registers give, at the line period.
    double hz;
    double retrace_us;
  };
  const Case cases[] = {
      {AdapterKind::vga, 0x03, 70.09, 2 * 31.78},
      {AdapterKind::vga, 0x12, 59.94, 2 * 31.78},
      {AdapterKind::vga, 0x13, 70.09, 2 * 31.78},
      {AdapterKind::vga, 0x10, 70.09, 2 * 31.78},
      {AdapterKind::vga, 0x0D, 70.09, 2 * 31.78},
      {AdapterKind::ega_colour, 0x10, 59.87, 13 * 45.76},
      {AdapterKind::ega_colour, 0x0D, 60.15, 3 * 63.70},
      {AdapterKind::ega_mono, 0x07, 49.95, 16 * 54.25},
  };
  for (const Case& c : cases) {
    auto m = machine(c.adapter, c.mode);
    const Measured got = measure_retrace(*m);
    EXPECT_NEAR(got.hz, c.hz, c.hz * 0.002) << emupc::adapter_name(c.adapter) << int(c.mode);
    EXPECT_NEAR(got.retrace_us, c.retrace_us, 2.0) << emupc::adapter_name(c.adapter) << int(c.mode);
    EXPECT_NEAR(m->vga()->timing().frame_hz(), c.hz, c.hz * 0.002);
  }
  // Display enable: bit 0 is clear while the beam draws, set in every blank, and set
  // throughout the vertical retrace.
  auto m = machine(AdapterKind::vga, 0x12);
  bool saw_clear = false, saw_set = false;
  for (int i = 0; i < 200; ++i) {
    const uint8_t s = m->in8(0x3DA);
    saw_clear |= !(s & 0x01);
    saw_set |= (s & 0x01);
    if (s & 0x08) {
      EXPECT_TRUE(s & 0x01);
    }
    EXPECT_EQ(s & ~0x09, 0) << "no other bits (DOSBox)";
  }
  EXPECT_TRUE(saw_clear && saw_set);
}

// The time until which input status 1 keeps its value, which lets a steady poll loop be
// moved on: never past a change of either bit, found by reading the timing every 10 ns
// through one frame and a half from a time that is not a frame start.
TEST(VgaStatus, SteadyUntilNoBitChanges) {
  struct Case {
    AdapterKind adapter;
    uint8_t mode;
  };
  const Case cases[] = {
      {AdapterKind::vga, 0x03},        {AdapterKind::vga, 0x12},      {AdapterKind::vga, 0x13},
      {AdapterKind::ega_colour, 0x10}, {AdapterKind::ega_mono, 0x07},
  };
  for (const Case& c : cases) {
    auto m = machine(c.adapter, c.mode);
    const emupc::VgaFrameTiming t = m->vga()->timing();
    ASSERT_TRUE(t.running);
    const emupc::Nanoseconds from = 5 * t.frame_ns() + 12'345, to = from + 3 * t.frame_ns() / 2;
    emupc::Nanoseconds last_change = from, until = t.status_steady_until(from);
    unsigned changes = 0, long_steady = 0;
    for (emupc::Nanoseconds at = from + 10; at < to; at += 10) {
      if (t.input_status1(at) != t.input_status1(at - 10)) {
        ++changes;
        ASSERT_GE(at, until) << emupc::adapter_name(c.adapter) << " mode " << int(c.mode)
                             << ": a change " << at - last_change << " ns after the read";
        last_change = at;
      }
      if (at >= until) {
        ASSERT_GT(t.status_steady_until(at), at);
        until = t.status_steady_until(at);
        long_steady += until - at > t.line_ns;
      }
    }
    EXPECT_GT(changes, 2 * t.display_lines) << "both bits change in the sampled frame";
    EXPECT_GT(long_steady, 0u) << "the vertical blanking is one step";
  }
}

// ---------------------------------------------------------------------------------
// The BIOS

TEST(VgaBios, ModeSetProgramsTheAdapterAndTheDataArea) {
  struct Case {
    AdapterKind adapter;
    uint8_t mode;
    uint16_t crtc;     // 0040:0063, and where the CRTC answers
    uint8_t columns;   // 0040:004A
    uint16_t page;     // 0040:004C
    uint8_t rows;      // 0040:0084 + 1
    uint8_t height;    // 0040:0085
    uint32_t window;   // where the mode's memory answers
    uint16_t colours;  // AX=1B00h word 27h (VGA; DOSBox)
  };
  const Case cases[] = {
      {AdapterKind::vga, 0x03, 0x3D4, 80, 0x1000, 25, 16, 0xB8000, 16},
      {AdapterKind::vga, 0x07, 0x3B4, 80, 0x1000, 25, 16, 0xB0000, 1},
      {AdapterKind::vga, 0x0D, 0x3D4, 40, 0x2000, 25, 8, 0xA0000, 16},
      {AdapterKind::vga, 0x0F, 0x3B4, 80, 0x8000, 25, 14, 0xA0000, 2},
      {AdapterKind::vga, 0x11, 0x3D4, 80, 0xA000, 30, 16, 0xA0000, 2},
      {AdapterKind::vga, 0x12, 0x3D4, 80, 0xA000, 30, 16, 0xA0000, 16},
      {AdapterKind::vga, 0x13, 0x3D4, 40, 0x2000, 25, 8, 0xA0000, 256},
      {AdapterKind::ega_colour, 0x10, 0x3D4, 80, 0x8000, 25, 14, 0xA0000, 0},
      {AdapterKind::ega_colour, 0x0E, 0x3D4, 80, 0x4000, 25, 8, 0xA0000, 0},
      {AdapterKind::ega_mono, 0x0F, 0x3B4, 80, 0x8000, 25, 14, 0xA0000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(emupc::adapter_name(c.adapter)) + " mode " + std::to_string(c.mode));
    auto m = machine(c.adapter);
    VgaCore& vga = *m->vga();
    for (unsigned p = 0; p < 4; ++p)
      for (uint32_t off = 0; off < 0x10000; off += 0x1111) vga.memory().poke(p, off, 0xF6);
    set_mode(*m, c.mode);
    EXPECT_EQ(bda8(*m, emupc::bda::video_mode), c.mode);
    EXPECT_EQ(bda16(*m, emupc::bda::columns), c.columns);
    EXPECT_EQ(bda16(*m, emupc::bda::page_bytes), c.page);
    EXPECT_EQ(bda16(*m, emupc::bda::crtc_port), c.crtc);
    EXPECT_EQ(vga.crtc_base(), c.crtc) << "the I/O select bit agrees";
    EXPECT_EQ(bda8(*m, emupc::bda::rows_minus_1) + 1, c.rows);
    EXPECT_EQ(bda16(*m, emupc::bda::char_height), c.height);
    EXPECT_EQ(bda8(*m, emupc::bda::ega_info) & 0x80, 0);
    EXPECT_EQ(vga.graphics().window_first(), c.window);
    EXPECT_TRUE(vga.attribute().palette_address_source()) << "the display is on";
    EXPECT_FALSE(vga.sequencer().screen_off());
    const bool text = c.mode == 0x03 || c.mode == 0x07;
    EXPECT_EQ(m->memory().read16(c.window + 0x1110), text ? 0x0720 : 0x0000) << "cleared";
    const Regs r = bios(*m, 0x1130);
    EXPECT_EQ(r.dl, c.rows - 1);
    if (c.adapter == AdapterKind::vga) {
      const Regs s = bios(*m, 0x1B00, 0, 0, 0, 0x2000);
      EXPECT_EQ(s.al, 0x1B);
      EXPECT_EQ(m->memory().read16(0x20027), c.colours);
    }
  }
}

TEST(VgaBios, BitSevenKeepsVideoMemoryAndIsRecorded) {
  for (AdapterKind adapter : {AdapterKind::vga, AdapterKind::ega_colour}) {
    auto m = machine(adapter, 0x10);
    m->write8(0xA000, 0x0010, 0x5A);  // all four planes
    set_mode(*m, 0x90);
    EXPECT_EQ(m->read8(0xA000, 0x0010), 0x5A);
    EXPECT_EQ(bda8(*m, emupc::bda::ega_info), 0xE0) << "DOSBox";
    EXPECT_EQ(bios(*m, 0x0F00).al, 0x90);
    set_mode(*m, 0x10);
    EXPECT_EQ(m->read8(0xA000, 0x0010), 0x00);
    EXPECT_EQ(bda8(*m, emupc::bda::ega_info), 0x60);
    EXPECT_EQ(bios(*m, 0x0F00).al, 0x10);
  }
}

TEST(VgaBios, AnEgaWith128KHas32KPlanes) {
  MachineConfig c;
  c.adapter = AdapterKind::ega_colour;
  c.start_mode = 0x10;
  c.video_memory_kb = 128;
  Machine m(c);
  EXPECT_EQ(bda8(m, emupc::bda::ega_info), 0x20);
  EXPECT_EQ(bios(m, 0x1200, 0x0010).bl, 0x01) << "BL = 1: 128K";
  m.write8(0xA000, 0x8010, 0x5A);  // beyond 32K: the plane repeats
  EXPECT_EQ(m.read8(0xA000, 0x0010), 0x5A);
  c.video_memory_kb = 64;
  EXPECT_THROW(Machine{c}, std::invalid_argument);
  c.adapter = AdapterKind::vga;
  c.video_memory_kb = 128;
  EXPECT_THROW(Machine{c}, std::invalid_argument);
}

TEST(VgaBios, DefaultPaletteLoadingOffKeepsPaletteAndDac) {
  auto m = machine(AdapterKind::vga, 0x12);
  const VgaCore& vga = *m->vga();
  bios(*m, 0x1010, 0x0001, 0x141E, 0x0A00);  // colour 1 := 0Ah, 14h, 1Eh
  bios(*m, 0x1000, 0x0902);                  // palette 2 := 09h
  EXPECT_EQ(bios(*m, 0x1201, 0x0031).al, 0x12);
  set_mode(*m, 0x12);
  EXPECT_EQ(vga.dac().colour(1), (DacColour{0x0A, 0x14, 0x1E}));
  EXPECT_EQ(vga.attribute().palette(2), 0x09);
  EXPECT_EQ(bda8(*m, emupc::bda::vga_flags), 0x59) << "DOSBox";
  bios(*m, 0x1200, 0x0031);
  set_mode(*m, 0x12);
  EXPECT_EQ(vga.dac().colour(1), (DacColour{0x00, 0x00, 0x2A}));
  EXPECT_EQ(vga.attribute().palette(2), 0x02);
}

TEST(VgaBios, DefaultDacPerModeAsDosBoxLoadsIt) {
  struct Case {
    uint8_t mode;
    uint8_t index;
    DacColour colour;
  };
  // Colour 100 and 64 lie beyond the 64 that the 16-colour modes load.
  const Case cases[] = {
      {0x12, 8, {0x00, 0x00, 0x15}},    {0x12, 20, {0x2A, 0x15, 0x00}},
      {0x12, 64, {0x01, 0x02, 0x03}},   {0x12, 100, {0x01, 0x02, 0x03}},
      {0x0D, 6, {0x2A, 0x15, 0x00}},    {0x0D, 8, {0x00, 0x00, 0x00}},
      {0x0D, 0x14, {0x3F, 0x15, 0x15}}, {0x0D, 0x10, {0x15, 0x15, 0x15}},
      {0x03, 6, {0x2A, 0x2A, 0x00}},    {0x03, 0x38, {0x15, 0x15, 0x15}},
      {0x13, 16, {0x00, 0x00, 0x00}},   {0x13, 17, {0x05, 0x05, 0x05}},
      {0x13, 33, {0x10, 0x00, 0x3F}},   {0x13, 56, {0x1F, 0x1F, 0x3F}},
      {0x13, 100, {0x2D, 0x3F, 0x3F}},  {0x13, 104, {0x00, 0x00, 0x1C}},
      {0x13, 200, {0x08, 0x08, 0x10}},  {0x13, 247, {0x0B, 0x0C, 0x10}},
      {0x13, 248, {0x00, 0x00, 0x00}},  {0x07, 8, {0x2A, 0x2A, 0x2A}},
      {0x07, 0x10, {0x00, 0x00, 0x00}}, {0x07, 0x18, {0x3F, 0x3F, 0x3F}},
  };
  for (const Case& c : cases) {
    auto m = machine(AdapterKind::vga);
    for (uint8_t i : {64, 100}) bios(*m, 0x1010, i, 0x0203, 0x0100);
    set_mode(*m, c.mode);
    EXPECT_EQ(m->vga()->dac().colour(c.index), c.colour) << int(c.mode) << " " << int(c.index);
  }
}

TEST(VgaBios, DacBlockAndRefreshControl) {
  auto m = machine(AdapterKind::vga, 0x12);
  const VgaCore& vga = *m->vga();
  const uint8_t table[] = {0x01, 0x02, 0x03, 0x3F, 0x00, 0x20, 0xFF, 0x41, 0x10};
  for (unsigned i = 0; i < sizeof table; ++i) m->memory().write8(0x20010 + i, table[i]);
  bios(*m, 0x1012, 0x00FE, 3, 0x0010, 0x2000);  // FEh, FFh and round to 00h
  EXPECT_EQ(vga.dac().colour(0xFE), (DacColour{0x01, 0x02, 0x03}));
  EXPECT_EQ(vga.dac().colour(0xFF), (DacColour{0x3F, 0x00, 0x20}));
  EXPECT_EQ(vga.dac().colour(0x00), (DacColour{0x3F, 0x01, 0x10}));
  const Regs back = bios(*m, 0x1015, 0x00FF);
  EXPECT_EQ(back.dh, 0x3F);
  EXPECT_EQ(back.ch, 0x00);
  EXPECT_EQ(back.cl, 0x20);

  EXPECT_EQ(bios(*m, 0x1201, 0x0036).al, 0x12);
  EXPECT_EQ(vga.sequencer().peek(1), 0x21) << "DOSBox";
  bios(*m, 0x1200, 0x0036);
  EXPECT_EQ(vga.sequencer().peek(1), 0x01);

  // An EGA BIOS knows none of it: registers come back as they went in.
  auto e = machine(AdapterKind::ega_colour, 0x10);
  for (uint16_t ax : {0x1012, 0x1015, 0x1201, 0x1B00}) {
    const Regs r = bios(*e, ax, 0x0036, 3, 0x0010, 0x2000);
    EXPECT_EQ(r.ax, ax);
    EXPECT_EQ(r.bx, 0x0036);
    EXPECT_EQ(r.dx, 0x0010);
  }
  EXPECT_FALSE(e->vga()->sequencer().screen_off());
}

TEST(VgaBios, CursorShapeIsScaledToTheCharacterHeight) {
  struct Case {
    AdapterKind adapter;
    uint16_t shape;
    uint8_t first, last;  // CRTC 0Ah, 0Bh (DOSBox)
  };
  const Case cases[] = {
      {AdapterKind::vga, 0x0607, 0x0D, 0x0E},        {AdapterKind::vga, 0x0007, 0x00, 0x0F},
      {AdapterKind::vga, 0x2000, 0x1E, 0x00},        {AdapterKind::ega_colour, 0x0607, 0x0B, 0x0C},
      {AdapterKind::ega_colour, 0x0007, 0x00, 0x0D},
  };
  for (const Case& c : cases) {
    auto m = machine(c.adapter);
    bios(*m, 0x0100, 0, c.shape);
    EXPECT_EQ(m->vga()->crtc().peek(0x0A), c.first) << std::hex << c.shape;
    EXPECT_EQ(m->vga()->crtc().peek(0x0B), c.last) << std::hex << c.shape;
    EXPECT_EQ(bios(*m, 0x0300).cx, c.shape) << "the BIOS keeps the shape as asked";
  }
}

TEST(VgaBios, ClearWindowAndWritePixel) {
  auto m = machine(AdapterKind::vga);
  bios(*m, 0x0600, 0x1E00, 0x0000, 0x184F);  // whole screen in yellow on blue
  for (uint32_t cell = 0; cell < 80 * 25; ++cell)
    ASSERT_EQ(m->memory().read16(0xB8000 + 2 * cell), 0x1E20) << cell;
  bios(*m, 0x0200, 0, 0, 0x0A05);
  EXPECT_EQ(m->vga()->crtc().cursor_location(), 10 * 80 + 5);
  EXPECT_EQ(bios(*m, 0x0800).ax, 0x1E20);

  // A scroll by one line moves the window's cells up and blanks the bottom line.
  m->memory().write16(0xB8000 + 2 * (81), 0x4F41);
  bios(*m, 0x0601, 0x0700, 0x0000, 0x0150);
  EXPECT_EQ(m->memory().read16(0xB8000 + 2 * 1), 0x4F41);
  EXPECT_EQ(m->memory().read16(0xB8000 + 2 * 81), 0x0720);

  set_mode(*m, 0x12);
  bios(*m, 0x0C05, 0, 9, 2);  // colour 5 at (9, 2)
  const VgaCore& vga = *m->vga();
  const uint32_t at = 2 * 80 + 1;
  EXPECT_EQ(vga.memory().peek(0, at), 0x40);
  EXPECT_EQ(vga.memory().peek(1, at), 0x00);
  EXPECT_EQ(vga.memory().peek(2, at), 0x40);
  EXPECT_EQ(bios(*m, 0x0D00, 0, 9, 2).al, 0x05);
  bios(*m, 0x0C83, 0, 9, 2);  // XOR 3: 5 ^ 3 = 6
  EXPECT_EQ(bios(*m, 0x0D00, 0, 9, 2).al, 0x06);
  EXPECT_EQ(vga.graphics().write_mode(), 0u) << "the BIOS puts the graphics controller back";
  EXPECT_EQ(vga.graphics().bit_mask(), 0xFF);
}

}  // namespace

// The BIOS computes a pixel's offset in 16 bits: rows past the 64K of the mode's segment
// wrap to its start, onto the pixel at the same offset, for writes, XOR writes (which
// read first) and reads alike, and nothing past the segment is touched.
TEST(VgaBios, PixelOffsetsWrapWithinTheSegment) {
  struct Case {
    uint8_t mode;
    uint16_t x, y;            // a pixel past the segment's end
    uint16_t same_x, same_y;  // the pixel at the same offset within it
    uint8_t xored;            // 05h, then XOR 83h: mode 13h XORs the whole byte
  };
  const Case cases[] = {
      {0x13, 0, 205, 64, 0, 0x86},     // 205 * 320 = 65600: offset 64
      {0x13, 10, 3300, 74, 23, 0x86},  // 1056010 AND FFFFh = 7434 = 23 * 320 + 74
      {0x12, 9, 900, 521, 80, 0x06},   // byte 72001 AND FFFFh = 6465 = 80 * 80 + 65, bit 6
  };
  for (const Case& c : cases) {
    auto m = machine(AdapterKind::vga);
    set_mode(*m, c.mode);
    bios(*m, 0x0C05, 0, c.x, c.y);
    bios(*m, 0x0C83, 0, c.x, c.y);
    EXPECT_EQ(bios(*m, 0x0D00, 0, c.x, c.y).al, c.xored) << int(c.mode) << " row " << c.y;
    EXPECT_EQ(bios(*m, 0x0D00, 0, c.same_x, c.same_y).al, c.xored) << int(c.mode) << " row " << c.y;
  }
}

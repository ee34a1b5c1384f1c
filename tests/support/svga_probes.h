// What the tests of the super-VGA chipset units share: a machine with a chipset, how
// each card's BIOS is asked for a mode, the probes through which a program tells the
// chipsets apart and the bank routines that map a 64K bank into the window at A000h,
// each written out as the port, ROM and BIOS accesses it makes. Each probe answers
// what it found; `identify` runs them in order, the first that passes deciding, and
// gives the probe and the chipset number.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

#include "base/payload_format.h"
#include "base/regs.h"
#include "emupc/config.h"
#include "emupc/machine.h"
#include "tests/support/svga_cards.h"

namespace svga_support {

using emupc::ChipsetKind;
using emupc::Machine;
using emupc_support::machine_with;
using emupc_support::SvgaCard;

inline std::unique_ptr<Machine> machine_with(ChipsetKind kind, unsigned memory_kb,
                                             uint8_t start_mode = 0x03) {
  emupc::MachineConfig c;
  c.chipset = kind;
  c.video_memory_kb = uint16_t(memory_kb);
  c.start_mode = start_mode;
  return std::make_unique<Machine>(c);
}

inline Regs int10(Machine& m, uint16_t ax, uint16_t bx = 0, uint16_t si = 0) {
  Regs r{};
  r.ax = ax;
  r.bx = bx;
  r.si = si;
  m.int_call(0x10, r);
  return r;
}

// A register of an indexed file: index to the port, data at the port above.
inline uint8_t read_indexed(Machine& m, uint16_t port, uint8_t index) {
  m.out8(port, index);
  return m.in8(uint16_t(port + 1));
}
inline void write_indexed(Machine& m, uint16_t port, uint8_t index, uint8_t value) {
  m.out16(port, uint16_t(value << 8 | index));
}

// "31" at C000:0040.
inline bool rom_says_31(Machine& m) { return m.read16(0xC000, 0x0040) == 0x3133; }

// INT 10h AX=7000h: the board code when AL comes back 70h.
inline std::optional<uint16_t> everex_board(Machine& m) {
  const Regs r = int10(m, 0x7000, 0, 1);
  if (r.al != 0x70) return std::nullopt;
  return r.dx;
}
inline bool trident_board(uint16_t board) {
  return (board & 0xFFF0) == 0x6780 || (board & 0xFFF0) == 0x2360;
}

// Sequencer 0Bh reading 02h to 0Fh.
inline bool trident_version(Machine& m) {
  const uint8_t v = read_indexed(m, 0x3C4, 0x0B);
  return v >= 0x02 && v <= 0x0F;
}

// INT 10h AX=6F00h answering BX = 'V7'.
inline bool video_seven_bios(Machine& m) { return int10(m, 0x6F00, 0, 1).bx == 0x5637; }

// Sequencer 06h reading 00h after CRTC 1Fh with its nibbles exchanged was written, and
// 01h after CRTC 1Fh itself (with CRTC 0Ch at 0, and put back after).
inline bool video_seven_registers(Machine& m) {
  const uint8_t kept = read_indexed(m, 0x3D4, 0x0C);
  m.out8(0x3D5, 0x00);
  const uint8_t v = read_indexed(m, 0x3D4, 0x1F);
  write_indexed(m, 0x3C4, 0x06, uint8_t(v << 4 | v >> 4));
  const bool first = m.in8(0x3C5) == 0x00;
  write_indexed(m, 0x3C4, 0x06, v);
  const bool second = m.in8(0x3C5) == 0x01;
  write_indexed(m, 0x3D4, 0x0C, kept);
  return first && second;
}

// Two banks of graphics controller 09h (written unscaled) reaching two bytes behind
// one address, for two patterns; each byte is put back, bank B's first.
inline bool two_bank_probe(Machine& m, uint16_t seg, uint16_t off) {
  auto bank = [&](uint8_t b) { write_indexed(m, 0x3CE, 0x09, b); };
  for (const uint16_t pattern : {uint16_t(0x1234), uint16_t(0x4321)}) {
    bank(1);
    const uint8_t old_a = m.read8(seg, off);
    m.write8(seg, off, uint8_t(pattern));
    bank(0);
    const uint8_t old_b = m.read8(seg, off);
    m.write8(seg, off, uint8_t(pattern >> 8));
    bank(1);
    const bool a_ok = m.read8(seg, off) == uint8_t(pattern);
    bank(0);
    const bool b_ok = m.read8(seg, off) == uint8_t(pattern >> 8);
    m.write8(seg, off, old_b);
    bank(1);
    m.write8(seg, off, old_a);
    bank(0);
    if (!a_ok || !b_ok) return false;
  }
  return true;
}

// Graphics controller 09h reading 00h, then with 0Fh = 05h the two-bank probe at
// B800:0000.
inline bool paradise(Machine& m) {
  if (read_indexed(m, 0x3CE, 0x09) != 0x00) return false;
  write_indexed(m, 0x3CE, 0x0F, 0x05);
  return two_bank_probe(m, 0xB800, 0x0000);
}

// INT 10h AX=5F00h answering AL = 5Fh.
inline bool chips_bios(Machine& m) { return int10(m, 0x5F00, 0, 1).al == 0x5F; }

// CRTC 33h keeping 0Ah and 05h in its low nibble (then the ET4000 key), and port 3CDh
// keeping AAh and 55h.
struct TsengAnswer {
  bool crtc_33h = false;
  bool port_3cdh = false;
};
inline TsengAnswer tseng(Machine& m) {
  TsengAnswer t;
  const uint8_t kept33 = read_indexed(m, 0x3D4, 0x33);
  write_indexed(m, 0x3D4, 0x33, 0x0A);
  const bool a = (read_indexed(m, 0x3D4, 0x33) & 0x0F) == 0x0A;
  write_indexed(m, 0x3D4, 0x33, 0x05);
  const bool b = (read_indexed(m, 0x3D4, 0x33) & 0x0F) == 0x05;
  if (a && b) {
    write_indexed(m, 0x3D4, 0x33, kept33);
    t.crtc_33h = true;
    m.out8(0x3BF, 0x03);
    m.out8(0x3D8, 0xA0);
  }
  const uint8_t kept = m.in8(0x3CD);
  m.out8(0x3CD, 0xAA);
  const bool c = m.in8(0x3CD) == 0xAA;
  m.out8(0x3CD, 0x55);
  const bool d = m.in8(0x3CD) == 0x55;
  if (c && d) {
    m.out8(0x3CD, kept);
    t.port_3cdh = true;
  }
  return t;
}

// Graphics controller 0Fh as it reads after 20h was written.
inline uint8_t ahead(Machine& m) {
  write_indexed(m, 0x3CE, 0x0F, 0x20);
  return m.in8(0x3CF);
}

// Port 3DEh's top three bits 011.
inline bool oak(Machine& m) { return (m.in8(0x3DE) & 0xE0) == 0x60; }

// The miscellaneous output register with bit 5 set or cleared, by read-modify-write.
inline void set_misc_bit5(Machine& m, bool on) {
  const uint8_t misc = uint8_t(m.in8(0x3CC) & ~0x20);
  m.out8(0x3C2, uint8_t(misc | (on ? 0x20 : 0x00)));
}

// The register writes that map 64K bank b into the window at A000h, by chipset number,
// as a program's bank routine makes them. The Oak routine writes data only: the
// identification left index 0Dh selected at 3DEh.
inline void select_bank(Machine& m, uint8_t chipset, unsigned b) {
  namespace id = format::chipset;
  switch (chipset) {
    case id::ati: {
      const uint8_t r = read_indexed(m, 0x01CE, 0xB2);
      write_indexed(m, 0x01CE, 0xB2, uint8_t((r & 0xE1) | (b << 1)));
      return;
    }
    case id::everex: {
      const uint8_t r = read_indexed(m, 0x3C4, 0x08);
      write_indexed(m, 0x3C4, 0x08, uint8_t((r & 0x7F) | ((b & 1) << 7)));
      set_misc_bit5(m, !(b & 2));
      return;
    }
    case id::trident: {
      const uint8_t gc6 = read_indexed(m, 0x3CE, 0x06);
      write_indexed(m, 0x3CE, 0x06, uint8_t(gc6 | 0x04));
      read_indexed(m, 0x3C4, 0x0B);
      write_indexed(m, 0x3C4, 0x0E, uint8_t(b ^ 0x02));
      return;
    }
    case id::video_seven: {
      const uint8_t v = uint8_t(b & 0x0F);
      write_indexed(m, 0x3C4, 0x06, 0xEA);
      write_indexed(m, 0x3C4, 0xF9, v & 0x01);
      const uint8_t r = read_indexed(m, 0x3C4, 0xF6);
      write_indexed(m, 0x3C4, 0xF6, uint8_t((r & 0xF0) | (v & 0x0C) | ((v & 0x0C) >> 2)));
      set_misc_bit5(m, v & 2);
      return;
    }
    case id::paradise:
      write_indexed(m, 0x3CE, 0x0F, 0x05);
      write_indexed(m, 0x3CE, 0x09, uint8_t(b << 4));
      return;
    case id::chips:
      m.out16(0x46E8, 0x001E);
      m.out16(0x0103, 0x0080);
      m.out16(0x46E8, 0x000E);
      write_indexed(m, 0x3D6, 0x10, uint8_t(b << 2));
      return;
    case id::et3000:
      m.out8(0x3CD, uint8_t(0x40 | (b & 0x07) << 3 | (b & 0x07)));
      return;
    case id::et4000:
      m.out8(0x3BF, 0x03);
      m.out8(0x3D8, 0xA0);
      m.out8(0x3CD, uint8_t((b & 0x0F) << 4 | (b & 0x0F)));
      return;
    case id::ahead_a: {
      write_indexed(m, 0x3CE, 0x0F, 0x20);
      set_misc_bit5(m, b & 1);
      m.out8(0x3CF, 0x00);
      const uint8_t r = m.in8(0x3D0);
      write_indexed(m, 0x3CF, 0x00, uint8_t((r & 0xF8) | (b >> 1)));
      return;
    }
    case id::ahead_b:
      write_indexed(m, 0x3CE, 0x0F, 0x20);
      write_indexed(m, 0x3CE, 0x0D, uint8_t(b << 4 | b));
      return;
    case id::oak:
      m.out8(0x3DF, uint8_t((b & 0x0F) << 4 | (b & 0x0F)));
      return;
    default:
      throw std::invalid_argument("no bank routine for this chipset");
  }
}

// How a card's BIOS is asked for a mode: the Everex and Video Seven BIOSes through
// their own calls (BL = mode), the others through AH=00h.
inline Regs mode_call(ChipsetKind kind, uint8_t mode) {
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
  return r;
}

// Which probe decided, in the order they run (1 to 10; 0: none passed), and the
// chipset number it gave.
struct Found {
  unsigned probe;
  uint8_t id;
};

inline Found identify(Machine& m) {
  namespace id = format::chipset;
  if (rom_says_31(m)) return {1, id::ati};
  if (auto board = everex_board(m)) return {2, trident_board(*board) ? id::trident : id::everex};
  if (trident_version(m)) return {3, id::trident};
  if (video_seven_bios(m)) return {4, id::video_seven};
  if (video_seven_registers(m)) return {5, id::none};
  if (paradise(m)) return {6, id::paradise};
  if (chips_bios(m)) return {7, id::chips};
  const TsengAnswer t = tseng(m);
  if (t.port_3cdh) return {8, t.crtc_33h ? id::et4000 : id::et3000};
  const uint8_t a = ahead(m);
  if (a == 0x21) return {9, id::ahead_b};
  if (a == 0x20) return {9, id::ahead_a};
  if (oak(m)) {
    m.out8(0x3DE, 0x0D);
    return {10, id::oak};
  }
  return {0, id::none};
}

}  // namespace svga_support

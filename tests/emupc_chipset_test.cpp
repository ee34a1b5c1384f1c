// The chipset seam of the VGA core: a small chipset unit of the test's own, plugged in
// through the seam, claims a port and a sequencer index, banks the CPU window into
// video memory beyond 256K, puts bytes into the video ROM and answers an INT 10h
// function of its own BIOS. The plain VGA is the unit a configuration gets without a
// chipset, and it adds none of that.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "emupc/bios/video_bios.h"
#include "emupc/chipsets/chipset.h"
#include "emupc/io_bus.h"
#include "emupc/machine.h"
#include "emupc/vga/core.h"

namespace {

using emupc::AdapterKind;
using emupc::ChipsetKind;
using emupc::Machine;
using emupc::MachineConfig;
using emupc::VgaChipset;

// A chipset with a bank register at 3CDh and one extension index (0Dh) of the
// sequencer, as several super-VGA chipsets have them:
//
//   3CDh bank select   xxxx ----  read bank
//                      ---- xxxx  write bank      (64K of each plane per bank)
//   3C4h index 0Dh     scratch register, read back as written
//
// Its BIOS answers AH=6Fh with BX = the bank register, and takes mode 5Dh itself.
class TestChipset : public VgaChipset, public emupc::IoDevice, public emupc::ExtensionRegisters {
 public:
  static constexpr uint16_t bank_port = 0x3CD;
  static constexpr uint8_t scratch_index = 0x0D;

  // What the unit saw.
  unsigned bank_writes = 0;
  unsigned extension_reads = 0;
  std::vector<uint16_t> after_calls;  // AX of the calls left to the standard BIOS
  std::optional<uint8_t> own_mode;

  const char* name() const override { return "test chipset"; }
  bool holds_memory(unsigned kb) const override { return kb == 256 || kb == 512; }
  void attach(const Host& host) override {
    core_ = &host.core;
    host.bus.attach(bank_port, bank_port, *this, name());
    host.core.sequencer().set_extension(this);
  }
  std::vector<RomBytes> rom_bytes() const override {
    return {{0x0040, {'T', 'C'}}, {0x1000, {0x01, 0x02, 0x03}}};
  }
  bool int10_first(Regs& r) override {
    if (r.ah == 0x6F) {
      r.bx = bank_;
      r.al = 0x6F;
      return true;
    }
    if (r.ah == 0x00 && (r.al & 0x7F) == 0x5D) {
      own_mode = r.al;
      return true;
    }
    return false;
  }
  void int10_after(const Regs& in, Regs&) override { after_calls.push_back(in.ax); }

  // The bank register: the offsets are set here, once per write.
  void out(uint16_t, uint8_t value) override {
    ++bank_writes;
    bank_ = value;
    core_->set_bank_offsets(uint32_t(value >> 4) * 0x10000, uint32_t(value & 0x0F) * 0x10000);
  }
  uint8_t in(uint16_t) override { return bank_; }

  std::optional<uint8_t> read(uint8_t index) override {
    ++extension_reads;
    return peek(index);
  }
  bool write(uint8_t index, uint8_t value) override {
    if (index != scratch_index) return false;
    scratch_ = value;
    return true;
  }
  std::optional<uint8_t> peek(uint8_t index) const override {
    if (index == scratch_index) return scratch_;
    return std::nullopt;
  }

 private:
  emupc::VgaCore* core_ = nullptr;
  uint8_t bank_ = 0;
  uint8_t scratch_ = 0;
};

struct Plugged {
  std::unique_ptr<Machine> machine;
  TestChipset* chipset;
};

Plugged with_test_chipset(uint8_t start_mode = 0x12) {
  MachineConfig c;
  c.start_mode = start_mode;
  c.video_memory_kb = 512;
  auto unit = std::make_unique<TestChipset>();
  TestChipset* chipset = unit.get();
  return {std::make_unique<Machine>(c, std::move(unit)), chipset};
}

Regs bios(Machine& m, uint16_t ax, uint16_t bx = 0) {
  Regs r{};
  r.ax = ax;
  r.bx = bx;
  m.int_call(0x10, r);
  return r;
}

uint8_t rom8(const Machine& m, uint16_t off) {
  return m.memory().read8((uint32_t(emupc::VideoBios::rom_segment) << 4) + off);
}

TEST(VgaChipsetSeam, PortWritesReachTheUnitAndItsBanksReachMemoryBeyond256K) {
  Plugged p = with_test_chipset();
  Machine& m = *p.machine;
  const emupc::VgaMemory& vram = m.vga()->memory();
  ASSERT_EQ(vram.plane_bytes(), 0x20000u) << "512K: four planes of 128K";
  EXPECT_EQ(m.bus().owner(TestChipset::bank_port), "test chipset");

  // Mode 12h writes all four planes; bank 1 for writes, bank 0 for reads.
  m.out8(TestChipset::bank_port, 0x01);
  EXPECT_EQ(p.chipset->bank_writes, 1u);
  EXPECT_EQ(m.in8(TestChipset::bank_port), 0x01);
  EXPECT_EQ(vram.write_bank_offset(), 0x10000u);
  EXPECT_EQ(vram.read_bank_offset(), 0x00000u);
  m.write8(0xA000, 0x0010, 0x5A);
  for (unsigned plane = 0; plane < 4; ++plane) {
    EXPECT_EQ(vram.peek(plane, 0x10010), 0x5A) << "plane " << plane << ", past 64K";
    EXPECT_EQ(vram.peek(plane, 0x00010), 0x00) << "plane " << plane << ", bank 0 untouched";
  }
  EXPECT_EQ(m.read8(0xA000, 0x0010), 0x00) << "reads still come from bank 0";
  m.out8(TestChipset::bank_port, 0x11);
  EXPECT_EQ(m.read8(0xA000, 0x0010), 0x5A) << "read bank 1";

  // The top of the window in the last bank is the last byte of each 128K plane.
  m.write8(0xA000, 0xFFFF, 0xC3);
  EXPECT_EQ(vram.peek(3, 0x1FFFF), 0xC3);
}

TEST(VgaChipsetSeam, ExtensionIndexesGoToTheUnitAndPeekWithoutReading) {
  Plugged p = with_test_chipset();
  Machine& m = *p.machine;
  m.out8(0x3C4, TestChipset::scratch_index);
  m.out8(0x3C5, 0x42);
  EXPECT_EQ(m.vga()->sequencer().peek(TestChipset::scratch_index), 0x42);
  EXPECT_EQ(p.chipset->extension_reads, 0u) << "a peek is no read";
  EXPECT_EQ(m.in8(0x3C5), 0x42);
  EXPECT_EQ(p.chipset->extension_reads, 1u);
  m.out8(0x3C4, 0x0E);
  EXPECT_EQ(m.in8(0x3C5), 0x00) << "an index neither decodes";

  Machine plain;
  plain.out8(0x3C4, TestChipset::scratch_index);
  plain.out8(0x3C5, 0x42);
  EXPECT_EQ(plain.in8(0x3C5), 0x00) << "the plain VGA decodes no extension index";
  EXPECT_EQ(plain.bus().owner(TestChipset::bank_port), "") << "nor the port";
}

TEST(VgaChipsetSeam, TheUnitsRomBytesAreInTheVideoRomAndItStillSumsToZero) {
  Plugged p = with_test_chipset();
  Machine plain;
  for (const Machine* m : {p.machine.get(), &plain}) {
    uint8_t sum = 0;
    for (uint32_t i = 0; i < emupc::VideoBios::rom_bytes; ++i)
      sum = uint8_t(sum + rom8(*m, uint16_t(i)));
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(rom8(*m, 0x0000), 0x55);
    EXPECT_EQ(rom8(*m, 0x0001), 0xAA);
  }
  const Machine& m = *p.machine;
  EXPECT_EQ(rom8(m, 0x0040), 'T');
  EXPECT_EQ(rom8(m, 0x0041), 'C');
  EXPECT_EQ(rom8(m, 0x1000), 0x01);
  EXPECT_EQ(rom8(m, 0x1002), 0x03);
  EXPECT_EQ(rom8(plain, 0x0040), 0x00) << "the configuration's word";
  EXPECT_EQ(rom8(plain, 0x1000), 0x00);
}

TEST(VgaChipsetSeam, TheUnitsBiosIsAskedFirstAndToldOfTheRest) {
  Plugged p = with_test_chipset(0x03);
  Machine& m = *p.machine;
  m.out8(TestChipset::bank_port, 0x23);
  const Regs own = bios(m, 0x6F00);
  EXPECT_EQ(own.al, 0x6F);
  EXPECT_EQ(own.bx, 0x0023);

  p.chipset->after_calls.clear();
  bios(m, 0x005D);
  EXPECT_EQ(p.chipset->own_mode, 0x5D);
  EXPECT_TRUE(p.chipset->after_calls.empty()) << "a call the unit took is not passed on";
  EXPECT_EQ(bios(m, 0x0F00).al, 0x03) << "the standard BIOS did not set a mode";

  bios(m, 0x0013);
  EXPECT_EQ(bios(m, 0x0F00).al, 0x13);
  EXPECT_EQ(p.chipset->after_calls, (std::vector<uint16_t>{0x0F00, 0x0013, 0x0F00}));

  Machine plain;
  const Regs none = bios(plain, 0x6F00, 0x1234);
  EXPECT_EQ(none.ax, 0x6F00) << "the plain VGA's BIOS does not know AH=6Fh";
  EXPECT_EQ(none.bx, 0x1234);
}

TEST(VgaChipsetSeam, TheConfigurationSelectsTheUnit) {
  Machine plain;
  ASSERT_NE(plain.vga()->chipset(), nullptr);
  EXPECT_STREQ(plain.vga()->chipset()->name(), "VGA");
  EXPECT_EQ(plain.vga()->memory().plane_bytes(), 0x10000u);

  const std::unique_ptr<VgaChipset> unit = emupc::make_vga_chipset(ChipsetKind::none);
  EXPECT_TRUE(unit->holds_memory(256));
  EXPECT_FALSE(unit->holds_memory(512)) << "a plain VGA has 256K";
  EXPECT_THROW(emupc::make_vga_chipset(ChipsetKind(200)), std::invalid_argument);

  MachineConfig c;
  c.video_memory_kb = 512;
  EXPECT_THROW(Machine{c}, std::invalid_argument) << "512K on a plain VGA";
  c.video_memory_kb = 1024;
  EXPECT_THROW((Machine{c, std::make_unique<TestChipset>()}), std::invalid_argument)
      << "more than the unit holds";

  c = MachineConfig{};
  c.adapter = AdapterKind::ega_colour;
  EXPECT_EQ(Machine{c}.vga()->chipset(), nullptr) << "an EGA has no chipset unit";
  EXPECT_THROW((Machine{c, std::make_unique<TestChipset>()}), std::invalid_argument);
  c.adapter = AdapterKind::cga;
  c.chipset = ChipsetKind(1);
  EXPECT_THROW(Machine{c}, std::invalid_argument) << "a chipset belongs to a VGA";
}

}  // namespace

// The memory and the I/O bus of the emulated PC: real-mode addressing, ROM and empty
// sockets, 16-bit port cycles, and the top of conventional memory.
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "emupc/bios/bios_data.h"
#include "emupc/dos/dos.h"
#include "emupc/errors.h"
#include "emupc/machine.h"
#include "tests/support/emupc.h"

namespace {

using emupc::Machine;
using emupc::MachineConfig;
using namespace emupc_support;

// ---------------------------------------------------------------------------------
// Memory and the I/O bus

TEST(Memory, AddressesAsARealModePc) {
  Machine m;
  emupc::Memory& mem = m.memory();
  mem.write8(0x00010, 0x5A);
  EXPECT_EQ(mem.far_read8(0xFFFF, 0x0020), 0x5A) << "FFFF:0020 wraps to 00010h (A20 off)";
  EXPECT_THROW(mem.far_read16(0x1000, 0xFFFF), emupc::EmulationError);
  EXPECT_THROW(m.read16(0x1000, 0xFFFF), emupc::EmulationError);
  EXPECT_NO_THROW(mem.far_read16(0x1000, 0xFFFE));

  mem.write8(0xF0000, 0x12);
  EXPECT_NE(mem.read8(0xF0000), 0x12) << "a write to ROM is lost";
  mem.write8(0xD0000, 0x12);
  EXPECT_EQ(mem.read8(0xD0000), 0xFF) << "an empty socket reads all ones";
  EXPECT_EQ(m.bus().in8(0x0278), 0xFF) << "an undecoded port reads FFh";

  // 16-bit port cycles reach byte-wide devices low byte first, at port and port + 1.
  struct Recorder : emupc::IoDevice {
    std::vector<std::pair<uint16_t, uint8_t>> writes;
    uint8_t in(uint16_t port) override { return uint8_t(port); }
    void out(uint16_t port, uint8_t value) override { writes.push_back({port, value}); }
  } device;
  m.bus().attach(0x0300, 0x0301, device, "recorder");
  m.bus().out16(0x0300, 0x0F02);
  EXPECT_EQ(device.writes,
            (std::vector<std::pair<uint16_t, uint8_t>>{{0x0300, 0x02}, {0x0301, 0x0F}}));
  EXPECT_EQ(m.bus().in16(0x0300), 0x0100);
  EXPECT_THROW(m.bus().attach(0x0301, 0x0302, device, "second"), std::logic_error);
  EXPECT_THROW(m.bus().attach(0x3C5, 0x3C5, device, "on the VGA"), std::logic_error);
}

// Every machine starts with clear memory, whatever machines before it left in theirs.
TEST(Memory, EachMachineStartsClear) {
  for (int round = 0; round < 4; ++round) {
    Machine m;
    for (uint32_t a = 0x10000; a < 0x10000 + 0x100; ++a)
      ASSERT_EQ(m.memory().read8(a), 0) << "round " << round << " at " << a;
    ASSERT_EQ(m.memory().read8(0x9FFFF), 0) << "round " << round;
    m.memory().fill(0x10000, 0x90000, 0xA5);
  }
}

TEST(Memory, ConventionalMemorySizeSetsTheTop) {
  MachineConfig config;
  config.memory_kb = 256;
  Machine m(config);
  const emupc::LoadedProgram p = m.dos().load(exe_of(pattern(64)));
  EXPECT_EQ(m.memory().read16(emupc::bda::linear + emupc::bda::memory_kb), 256);
  EXPECT_EQ(m.dos().arena_end(), 0x3FFF);
  EXPECT_EQ(m.memory().read16(at(p.psp) + 2), 0x3FFF);
  m.memory().write8(0x40000, 0x12);
  EXPECT_EQ(m.memory().read8(0x40000), 0xFF) << "no RAM above 256 KB";
}

}  // namespace

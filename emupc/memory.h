// The 1 MB real-mode address space: RAM, ROM and holes, with room for devices that
// answer a range of addresses themselves (video memory, the bounce area).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/regs.h"

namespace emupc {

// A device that answers reads and writes of a range of linear addresses.
class MemoryDevice {
 public:
  virtual ~MemoryDevice() = default;
  virtual uint8_t read(uint32_t linear) = 0;
  virtual void write(uint32_t linear, uint8_t value) = 0;
};

class Memory {
 public:
  static constexpr uint32_t bytes = 0x100000;
  static constexpr uint32_t page_bytes = 0x1000;  // granularity of the area kinds

  // What answers at an address when no device is mapped there.
  enum class Area : uint8_t {
    ram,     // read and written
    rom,     // read; writes are lost
    absent,  // nothing on the bus: reads FFh, writes are lost
  };

  Memory();
  ~Memory();
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  // segment * 16 + offset, wrapping at 1 MB as with the A20 line off.
  static uint32_t linear(uint16_t seg, uint16_t off) {
    return ((uint32_t(seg) << 4) + off) & (bytes - 1);
  }
  static uint32_t linear(FarPtr p) { return linear(p.seg, p.off); }

  // Bus accesses by linear address, as the CPU makes them.
  uint8_t read8(uint32_t linear) const;
  void write8(uint32_t linear, uint8_t value);
  uint16_t read16(uint32_t linear) const;
  void write16(uint32_t linear, uint16_t value);
  // Bytes from `linear` on, each as write8 stores it (a program image as DOS loads it).
  void write(uint32_t linear, std::span<const uint8_t> data);

  // Accesses by segment and offset. An access that would run past offset FFFFh of
  // its segment throws: a real-mode CPU faults there instead of wrapping.
  uint8_t far_read8(uint16_t seg, uint16_t off) const;
  uint16_t far_read16(uint16_t seg, uint16_t off) const;
  void far_write8(uint16_t seg, uint16_t off, uint8_t value);
  void far_write16(uint16_t seg, uint16_t off, uint16_t value);
  void far_read(uint16_t seg, uint16_t off, std::span<uint8_t> out) const;
  void far_write(uint16_t seg, uint16_t off, std::span<const uint8_t> data);
  FarPtr far_read_pointer(uint16_t seg, uint16_t off) const;
  void far_write_pointer(uint16_t seg, uint16_t off, FarPtr p);
  static void check_within_segment(uint16_t seg, uint16_t off, uint32_t count);

  // Setting up the machine: areas, ROM contents, poison.
  void set_area(uint32_t first, uint32_t end, Area kind);
  Area area(uint32_t linear) const { return areas_[linear / page_bytes]; }
  // Stores bytes whatever the area (building a ROM image).
  void burn(uint32_t linear, std::span<const uint8_t> data);
  void burn8(uint32_t linear, uint8_t value);
  void burn16(uint32_t linear, uint16_t value);
  void fill(uint32_t first, uint32_t count, uint8_t value);

  // A device takes over [first, end); later mappings win over earlier ones.
  void map(uint32_t first, uint32_t end, MemoryDevice& device);
  // No device answers any byte of [linear, linear + count): reads have no side effect.
  bool plain(uint32_t linear, uint32_t count) const;

  // Host view of plain RAM, for records that the program and the host share. The
  // range must be RAM without a device mapped over it.
  uint8_t* host_pointer(uint32_t linear, uint32_t count);
  // The linear address of a host pointer into this memory, if it is one.
  std::optional<uint32_t> linear_of(const void* p) const;

 private:
  struct Mapping {
    uint32_t first, end;
    MemoryDevice* device;
  };
  MemoryDevice* device_at(uint32_t linear) const;

  std::unique_ptr<uint8_t[]> cells_;
  std::array<Area, bytes / page_bytes> areas_;
  std::vector<Mapping> mappings_;
  // The device of each page that one mapping covers whole (the last one mapped), or
  // `shared` when mappings cover parts of it and the list decides byte by byte.
  struct PageDevice {
    MemoryDevice* device = nullptr;
    bool shared = false;
  };
  std::array<PageDevice, bytes / page_bytes> page_devices_{};
};

}  // namespace emupc

// Host routines that stand where a real PC has code in ROM: the BIOS and DOS services
// and any handler the host installs. Each routine owns an address in the system ROM
// segment; interrupt vectors point there, and following a vector to that address runs
// the routine.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/regs.h"
#include "emupc/memory.h"

namespace emupc {

using Routine = std::function<void(Regs&)>;

class RomRoutines {
 public:
  // Entries are laid out from F000:1000 up, 16 bytes apart, each starting with IRET
  // (CFh) so that a program reading the code there sees a plausible return.
  static constexpr uint16_t segment = 0xF000;
  static constexpr uint16_t first_offset = 0x1000;
  static constexpr uint16_t entry_bytes = 16;
  static constexpr uint16_t end_offset = 0xE000;

  explicit RomRoutines(Memory& memory) : memory_(memory) {}

  FarPtr add(std::string name, Routine routine);

  struct Entry {
    uint32_t linear;
    FarPtr at;
    std::string name;
    Routine routine;
  };
  // The routine at a linear address, if one is there.
  const Entry* find(uint32_t linear) const;

 private:
  Memory& memory_;
  uint16_t next_ = first_offset;
  std::vector<Entry> entries_;
};

// Program data that lives on the host rather than in emulated memory (the constant
// texts of a host build) is shown to the emulated PC through windows in the option-ROM
// area at E000h: each host object gets a 4K window that reads as its bytes, as many as
// it has, and as FFh (an empty ROM socket) behind them. Reads go to the host object
// when they happen, so a service reads exactly the bytes it is asked for; writes are
// lost, as in any ROM.
class BounceArea : public MemoryDevice {
 public:
  static constexpr uint16_t segment = 0xE000;
  static constexpr uint32_t window_bytes = 0x1000;
  static constexpr uint32_t windows = 16;

  explicit BounceArea(Memory& memory);

  // The window of the host object of `bytes` bytes (at most a window's worth); an object
  // asked for again keeps its window, which then shows the most bytes asked for.
  FarPtr address_of(const void* host_object, uint32_t bytes);

  uint8_t read(uint32_t linear) override;
  void write(uint32_t, uint8_t) override {}

 private:
  struct Object {
    const uint8_t* bytes;
    uint32_t size;
  };
  std::vector<Object> objects_;
};

}  // namespace emupc

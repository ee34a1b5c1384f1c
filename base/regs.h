// The register record of a software interrupt call: what goes into the CPU before the
// INT instruction and what comes out of it. Shared by the viewer's platform layer and
// the emulated PC, which answers the same calls.
#pragma once

#include <stdint.h>

struct Regs {
  union {
    uint32_t eax;
    uint16_t ax;
    struct {
      uint8_t al, ah;
    };
  };
  union {
    uint32_t ebx;
    uint16_t bx;
    struct {
      uint8_t bl, bh;
    };
  };
  union {
    uint32_t ecx;
    uint16_t cx;
    struct {
      uint8_t cl, ch;
    };
  };
  union {
    uint32_t edx;
    uint16_t dx;
    struct {
      uint8_t dl, dh;
    };
  };
  union {
    uint32_t esi;
    uint16_t si;
  };
  union {
    uint32_t edi;
    uint16_t di;
  };
  union {
    uint32_t ebp;
    uint16_t bp;
  };
  uint16_t ds;
  uint16_t es;
  uint16_t flags;  // FLAGS after the call; bit 0 is the carry

  static constexpr uint16_t carry_flag = 0x0001;
  bool carry() const { return (flags & carry_flag) != 0; }
};

// A real-mode address: offset first, then segment, as a far pointer lies in memory.
struct FarPtr {
  uint16_t off;
  uint16_t seg;
};

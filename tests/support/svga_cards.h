// The super-VGA cards of the emulated PC, as the chipset tests take them: which
// chipset, how much video memory, and the chipset id a picture names it by.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>

#include "base/payload_format.h"
#include "emupc/config.h"
#include "emupc/machine.h"

namespace emupc_support {

struct SvgaCard {
  const char* name;  // for test names: letters, digits and underscores
  emupc::ChipsetKind kind;
  uint16_t memory_kb;
  uint8_t chipset_id;  // what the identification finds
};

inline void PrintTo(const SvgaCard& card, std::ostream* os) { *os << card.name; }

inline std::unique_ptr<emupc::Machine> machine_with(const SvgaCard& card,
                                                    uint8_t start_mode = 0x03) {
  emupc::MachineConfig c;
  c.chipset = card.kind;
  c.video_memory_kb = card.memory_kb;
  c.start_mode = start_mode;
  return std::make_unique<emupc::Machine>(c);
}

}  // namespace emupc_support

// The plain VGA: a chipset unit that adds nothing to the core. It claims no port and no
// index, keeps no banks, holds the VGA's 256K, puts nothing of its own into the video
// ROM and leaves every INT 10h call to the standard BIOS.
#pragma once

#include "emupc/chipsets/chipset.h"

namespace emupc {

class PlainVga : public VgaChipset {
 public:
  static constexpr unsigned memory_kb = 256;

  const char* name() const override { return "VGA"; }
  bool holds_memory(unsigned kb) const override { return kb == memory_kb; }
  void attach(const Host&) override {}
};

}  // namespace emupc

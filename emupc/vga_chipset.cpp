/*
 * Builds a new unit for the configured chipset kind on every call and hands its ownership to the
 * caller, so units made here are never shared between machines.
 */
#include "emupc/vga_chipset.h"

#include <stdexcept>

#include "emupc/chipset_ahead_a.h"
#include "emupc/chipset_ahead_b.h"
#include "emupc/chipset_ati.h"
#include "emupc/chipset_chips.h"
#include "emupc/chipset_everex.h"
#include "emupc/chipset_oak.h"
#include "emupc/chipset_plain_vga.h"
#include "emupc/chipset_video_seven.h"

namespace emupc {

std::unique_ptr<VgaChipset> make_vga_chipset(ChipsetKind kind) {
  switch (kind) {
    case ChipsetKind::none:
      return std::make_unique<PlainVga>();
    case ChipsetKind::ati:
      return std::make_unique<AtiChipset>();
    case ChipsetKind::everex:
      return std::make_unique<EverexChipset>();
    case ChipsetKind::video_seven:
      // Both Video Seven kinds use one class; only this flag, false for the registers-only kind,
      // tells them apart.
      return std::make_unique<VideoSevenChipset>(true);
    case ChipsetKind::video_seven_registers_only:
      return std::make_unique<VideoSevenChipset>(false);
    case ChipsetKind::chips:
      return std::make_unique<ChipsChipset>();
    case ChipsetKind::ahead_a:
      return std::make_unique<AheadAChipset>();
    case ChipsetKind::ahead_b:
      return std::make_unique<AheadBChipset>();
    case ChipsetKind::oak:
      return std::make_unique<OakChipset>();
    default:
      break;
  }
  // A kind without a case above ends here, so a new enumerator needs its own case.
  throw std::invalid_argument("an unknown chipset");
}

}  // namespace emupc

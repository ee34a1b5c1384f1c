// The chipset units, one factory each; emupc/chipsets/chipset.cpp maps the configuration's
// chipset kinds to them. Each unit lives in its own emupc/chipsets/<name>.{h,cpp}, but for
// the families that one identification test tells apart: the ET3000 and ET4000 in
// tseng.{h,cpp}, the Ahead A and B in ahead.{h,cpp}.
#pragma once

#include <memory>

namespace emupc {

class VgaChipset;

// ATI
std::unique_ptr<VgaChipset> make_ati_chipset();
// Everex
std::unique_ptr<VgaChipset> make_everex_chipset();
// Trident
std::unique_ptr<VgaChipset> make_trident_chipset();
// Video Seven
std::unique_ptr<VgaChipset> make_video_seven_chipset();
// Video Seven registers without the Video Seven BIOS
std::unique_ptr<VgaChipset> make_video_seven_registers_only_chipset();
// Paradise
std::unique_ptr<VgaChipset> make_paradise_chipset();
// Chips and Technologies
std::unique_ptr<VgaChipset> make_chips_chipset();
// Tseng Labs ET3000
std::unique_ptr<VgaChipset> make_et3000_chipset();
// Tseng Labs ET4000
std::unique_ptr<VgaChipset> make_et4000_chipset();
// Ahead A
std::unique_ptr<VgaChipset> make_ahead_a_chipset();
// Ahead B
std::unique_ptr<VgaChipset> make_ahead_b_chipset();
// Oak
std::unique_ptr<VgaChipset> make_oak_chipset();
// Everex BIOS on a Trident board
std::unique_ptr<VgaChipset> make_everex_trident_chipset();

}  // namespace emupc

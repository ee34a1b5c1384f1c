#include "emupc/chipsets/chipset.h"

#include <stdexcept>
#include <string>

#include "emupc/chipsets/plain_vga.h"
#include "emupc/chipsets/units.h"

namespace emupc {

namespace {

// The unit of each kind; nullptr where none is modelled yet. One entry a line, each
// under its own comment, so that units added in parallel do not touch one another's
// lines.
using MakeUnit = std::unique_ptr<VgaChipset> (*)();
struct UnitOfKind {
  ChipsetKind kind;
  MakeUnit make;
};

constexpr UnitOfKind units[] = {
    // ATI
    {ChipsetKind::ati, make_ati_chipset},
    // Everex
    {ChipsetKind::everex, make_everex_chipset},
    // Trident
    {ChipsetKind::trident, make_trident_chipset},
    // Video Seven
    {ChipsetKind::video_seven, make_video_seven_chipset},
    // Video Seven registers without the Video Seven BIOS
    {ChipsetKind::video_seven_registers_only, make_video_seven_registers_only_chipset},
    // Paradise
    {ChipsetKind::paradise, make_paradise_chipset},
    // Chips and Technologies
    {ChipsetKind::chips, make_chips_chipset},
    // Tseng Labs ET3000
    {ChipsetKind::et3000, make_et3000_chipset},
    // Tseng Labs ET4000
    {ChipsetKind::et4000, make_et4000_chipset},
    // Ahead A
    {ChipsetKind::ahead_a, make_ahead_a_chipset},
    // Ahead B
    {ChipsetKind::ahead_b, make_ahead_b_chipset},
    // Oak
    {ChipsetKind::oak, make_oak_chipset},
    // Everex BIOS on a Trident board
    {ChipsetKind::everex_trident, make_everex_trident_chipset},
};

}  // namespace

std::unique_ptr<VgaChipset> make_vga_chipset(ChipsetKind kind) {
  if (kind == ChipsetKind::none) return std::make_unique<PlainVga>();
  for (const UnitOfKind& u : units) {
    if (u.kind != kind) continue;
    if (!u.make)
      throw std::invalid_argument("chipset kind " + std::to_string(unsigned(kind)) +
                                  ": no unit modelled yet");
    return u.make();
  }
  throw std::invalid_argument("an unknown chipset");
}

std::optional<SvgaMode> find_svga_mode(const std::vector<SvgaMode>& modes, uint8_t number) {
  for (const SvgaMode& m : modes)
    if (m.number == (number & 0x7F)) return m;
  return std::nullopt;
}

}  // namespace emupc

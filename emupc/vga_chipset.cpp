#include "emupc/vga_chipset.h"

#include <stdexcept>

#include "emupc/chipset_plain_vga.h"

namespace emupc {

std::unique_ptr<VgaChipset> make_vga_chipset(ChipsetKind kind) {
  switch (kind) {
    case ChipsetKind::none:
      return std::make_unique<PlainVga>();
  }
  throw std::invalid_argument("an unknown chipset");
}

}  // namespace emupc

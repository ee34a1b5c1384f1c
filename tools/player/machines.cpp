/*
 * Holds the table of PCs that can be chosen by name and looks rows up in it. Each row's
 * configuration starts from the defaults of MachineConfig and changes only the adapter and, for a
 * super-VGA, the chipset and its memory. Lookup and the list of names both walk the same table, so
 * a new machine needs just one new row.
 */
#include "tools/player/machines.h"

#include <algorithm>
#include <cctype>

namespace player {

namespace {

// Fields not set here keep the defaults of MachineConfig, so a changed default reaches every row
// of the table.
emupc::MachineConfig with_adapter(emupc::AdapterKind adapter) {
  emupc::MachineConfig c;
  c.adapter = adapter;
  return c;
}

// A VGA with a super-VGA chipset and as much memory as that card came with at most.
emupc::MachineConfig with_chipset(emupc::ChipsetKind chipset, uint16_t memory_kb) {
  // Starting from the plain VGA keeps these rows equal to the "vga" row in all but chipset and
  // memory. The Oak row, for example, is that configuration with its chipset set and 512 in
  // video_memory_kb.
  emupc::MachineConfig c = with_adapter(emupc::AdapterKind::vga);
  c.chipset = chipset;
  c.video_memory_kb = memory_kb;
  return c;
}

}  // namespace

const std::vector<MachineChoice>& machine_choices() {
  using emupc::AdapterKind;
  using emupc::ChipsetKind;
  // Built on the first call and never changed afterwards, which is what lets find_machine hand out
  // pointers into it. Row names must be in lower case, because the lookup folds only the name it
  // is given.
  static const std::vector<MachineChoice> table = {
      {"vga", "VGA on an analogue colour display", with_adapter(AdapterKind::vga)},
      {"ega", "EGA on an enhanced colour display", with_adapter(AdapterKind::ega_colour)},
      {"ega-mono", "EGA on a monochrome display", with_adapter(AdapterKind::ega_mono)},
      {"cga", "colour graphics adapter", with_adapter(AdapterKind::cga)},
      {"hercules", "Hercules monochrome graphics card", with_adapter(AdapterKind::hercules)},
      {"mda", "monochrome display adapter", with_adapter(AdapterKind::mda)},
      // The chipset names of build --chipset.
      {"ati", "VGA with an ATI chipset, 1M", with_chipset(ChipsetKind::ati, 1024)},
      {"everex", "VGA with an Everex chipset, 512K", with_chipset(ChipsetKind::everex, 512)},
      {"trident", "VGA with a Trident chipset, 1M", with_chipset(ChipsetKind::trident, 1024)},
      {"video7", "VGA with a Video Seven chipset, 1M",
       with_chipset(ChipsetKind::video_seven, 1024)},
      {"paradise", "VGA with a Paradise chipset, 512K", with_chipset(ChipsetKind::paradise, 512)},
      {"chips", "VGA with a Chips and Technologies chipset, 1M",
       with_chipset(ChipsetKind::chips, 1024)},
      {"et3000", "VGA with a Tseng Labs ET3000, 512K", with_chipset(ChipsetKind::et3000, 512)},
      {"et4000", "VGA with a Tseng Labs ET4000, 1M", with_chipset(ChipsetKind::et4000, 1024)},
      {"aheada", "VGA with an Ahead A chipset, 512K", with_chipset(ChipsetKind::ahead_a, 512)},
      {"aheadb", "VGA with an Ahead B chipset, 1M", with_chipset(ChipsetKind::ahead_b, 1024)},
      {"oak", "VGA with an Oak chipset, 512K", with_chipset(ChipsetKind::oak, 512)},
  };
  return table;
}

// The result points into the static table: it stays valid until the program ends, and the caller
// must not delete it.
const MachineChoice* find_machine(const std::string& name) {
  std::string lower = name;
  // "ET4000" becomes "et4000" before the comparison. Taking the character as unsigned char keeps
  // tolower defined for bytes above 127.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  // Only a whole name matches: "et" finds neither et3000 nor et4000, and an empty name finds
  // nothing.
  for (const MachineChoice& m : machine_choices())
    if (lower == m.name) return &m;
  return nullptr;
}

// Joins the names in table order, with a blank before each but the first: "vga ega ega-mono" and
// so on.
std::string machine_names() {
  std::string s;
  for (const MachineChoice& m : machine_choices()) {
    if (!s.empty()) s += ' ';
    s += m.name;
  }
  return s;
}

}  // namespace player

#include "tools/player/machines.h"

#include <algorithm>
#include <cctype>

namespace player {

namespace {

emupc::MachineConfig with_adapter(emupc::AdapterKind adapter) {
  emupc::MachineConfig c;
  c.adapter = adapter;
  return c;
}

}  // namespace

const std::vector<MachineChoice>& machine_choices() {
  using emupc::AdapterKind;
  static const std::vector<MachineChoice> table = {
      {"vga", "VGA on an analogue colour display", with_adapter(AdapterKind::vga)},
      {"ega", "EGA on an enhanced colour display", with_adapter(AdapterKind::ega_colour)},
      {"ega-mono", "EGA on a monochrome display", with_adapter(AdapterKind::ega_mono)},
      {"cga", "colour graphics adapter", with_adapter(AdapterKind::cga)},
      {"hercules", "Hercules monochrome graphics card", with_adapter(AdapterKind::hercules)},
      {"mda", "monochrome display adapter", with_adapter(AdapterKind::mda)},
  };
  return table;
}

const MachineChoice* find_machine(const std::string& name) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  for (const MachineChoice& m : machine_choices())
    if (lower == m.name) return &m;
  return nullptr;
}

std::string machine_names() {
  std::string s;
  for (const MachineChoice& m : machine_choices()) {
    if (!s.empty()) s += ' ';
    s += m.name;
  }
  return s;
}

}  // namespace player

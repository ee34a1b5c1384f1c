// The PCs a picture executable can be played on, by the names --machine takes. A
// super-VGA is a VGA with a chipset: one more row of the table each.
#pragma once

#include <string>
#include <vector>

#include "emupc/config.h"

namespace player {

struct MachineChoice {
  std::string name;
  std::string description;
  emupc::MachineConfig config;
};

const std::vector<MachineChoice>& machine_choices();
// nullptr when no row has that name (names are matched in any case).
const MachineChoice* find_machine(const std::string& name);
// The names, separated by blanks: for the help text and error messages.
std::string machine_names();

}  // namespace player

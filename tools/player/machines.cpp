/*
 * Builds the table of playable machines once and answers lookups from it. Six rows are written out
 * as plain adapters; the rest are generated from format::chipset_names, so a chipset added there
 * gets a row here without further work, provided the emulator's enum numbers it alike. The lookup
 * and the list of names both go through machine_choices, so a name that is listed comes from the
 * same rows that are searched.
 */
#include "tools/player/machines.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "base/chipset_names.h"

namespace player {

namespace {

// Fields other than the adapter keep the defaults of MachineConfig.
emupc::MachineConfig with_adapter(emupc::AdapterKind adapter) {
  emupc::MachineConfig c;
  c.adapter = adapter;
  return c;
}

// A VGA with a super-VGA chipset and as much memory as that card came with at most.
emupc::MachineConfig with_chipset(emupc::ChipsetKind chipset, uint16_t memory_kb) {
  emupc::MachineConfig c = with_adapter(emupc::AdapterKind::vga);
  c.chipset = chipset;
  c.video_memory_kb = memory_kb;
  return c;
}

// The emulated PC numbers its chipset kinds as the format numbers the chipset ids (the
// one board past them, an Everex BIOS on a Trident chip, no picture names).
static_assert(uint8_t(emupc::ChipsetKind::none) == format::chipset::none &&
              uint8_t(emupc::ChipsetKind::ati) == format::chipset::ati &&
              uint8_t(emupc::ChipsetKind::everex) == format::chipset::everex &&
              uint8_t(emupc::ChipsetKind::trident) == format::chipset::trident &&
              uint8_t(emupc::ChipsetKind::video_seven) == format::chipset::video_seven &&
              uint8_t(emupc::ChipsetKind::video_seven_registers_only) ==
                  format::chipset::video_seven_registers_only &&
              uint8_t(emupc::ChipsetKind::paradise) == format::chipset::paradise &&
              uint8_t(emupc::ChipsetKind::chips) == format::chipset::chips &&
              uint8_t(emupc::ChipsetKind::et3000) == format::chipset::et3000 &&
              uint8_t(emupc::ChipsetKind::et4000) == format::chipset::et4000 &&
              uint8_t(emupc::ChipsetKind::ahead_a) == format::chipset::ahead_a &&
              uint8_t(emupc::ChipsetKind::ahead_b) == format::chipset::ahead_b &&
              uint8_t(emupc::ChipsetKind::oak) == format::chipset::oak);

// "1M", "512K".
std::string memory_text(unsigned kb) {
  // Only whole megabytes are shortened: 1024 gives "1M", but 1536 leaves a remainder of 512 and
  // gives "1536K".
  return kb % 1024 == 0 ? std::to_string(kb / 1024) + "M" : std::to_string(kb) + "K";
}

std::vector<MachineChoice> make_machine_choices() {
  using emupc::AdapterKind;
  std::vector<MachineChoice> table = {
      {"vga", "VGA on an analogue colour display", with_adapter(AdapterKind::vga)},
      {"ega", "EGA on an enhanced colour display", with_adapter(AdapterKind::ega_colour)},
      {"ega-mono", "EGA on a monochrome display", with_adapter(AdapterKind::ega_mono)},
      {"cga", "colour graphics adapter", with_adapter(AdapterKind::cga)},
      {"hercules", "Hercules monochrome graphics card", with_adapter(AdapterKind::hercules)},
      {"mda", "monochrome display adapter", with_adapter(AdapterKind::mda)},
  };
  // A VGA with each chipset of build --chipset, by its name there.
  for (const format::ChipsetName& c : format::chipset_names) {
    // A VGA without a chipset is already the "vga" row.
    if (c.id == format::chipset::none) continue;
    // The cast from id to ChipsetKind is valid only while both number the chipsets alike, which
    // the static_assert above checks for the ids it lists.
    table.push_back({std::string(c.key),
                     "VGA with " + std::string(c.card) + ", " + memory_text(c.card_memory_kb),
                     with_chipset(emupc::ChipsetKind(c.id), uint16_t(c.card_memory_kb))});
  }
  return table;
}

}  // namespace

const std::vector<MachineChoice>& machine_choices() {
  // Built on the first call and kept until the program ends. It is never changed afterwards, so
  // the pointers find_machine returns stay valid.
  static const std::vector<MachineChoice> table = make_machine_choices();
  return table;
}

// Only the requested name is lowered: "EGA-Mono" finds "ega-mono", but a row whose own name held a
// capital could never match. Chipset keys must therefore be lower case too.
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
    // The blank goes in front of each name but the first, so none trails: "vga ega ega-mono" and
    // so on, in table order.
    if (!s.empty()) s += ' ';
    s += m.name;
  }
  return s;
}

}  // namespace player

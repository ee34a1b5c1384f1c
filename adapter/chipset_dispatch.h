// From a chipset id to its unit in adapter/chipsets/: the identification tests in the
// order in which they run, and by id the bank routine, the mode set and how many banks
// the bank routine reaches. A chipset is its unit, its id (base/payload_format.h), its
// column of the mode tables (adapter/mode_tables.h) and its lines here.
//
// Direct calls in switches, not tables of pointers, so that the stack depth of every
// chain stays known to the link's check.
#pragma once

#include <stdint.h>

#include "adapter/chipsets/ahead.h"
#include "adapter/chipsets/ati.h"
#include "adapter/chipsets/chips.h"
#include "adapter/chipsets/everex.h"
#include "adapter/chipsets/oak.h"
#include "adapter/chipsets/paradise.h"
#include "adapter/chipsets/trident.h"
#include "adapter/chipsets/tseng.h"
#include "adapter/chipsets/unit.h"
#include "adapter/chipsets/video_seven.h"
#include "base/payload_format.h"
#include "platform/bios_calls.h"

namespace chipset_dispatch {

namespace id = format::chipset;

// The first identification test that passes decides.
inline uint8_t first_identified() {
  uint8_t found;
  if ((found = ati_identify()) != not_this_chipset) return found;
  if ((found = everex_identify()) != not_this_chipset) return found;
  if ((found = trident_identify()) != not_this_chipset) return found;
  if ((found = video_seven_bios_identify()) != not_this_chipset) return found;
  if ((found = video_seven_registers_identify()) != not_this_chipset) return found;
  if ((found = paradise_identify()) != not_this_chipset) return found;
  if ((found = chips_identify()) != not_this_chipset) return found;
  if ((found = tseng_identify()) != not_this_chipset) return found;
  if ((found = ahead_identify()) != not_this_chipset) return found;
  if ((found = oak_identify()) != not_this_chipset) return found;
  return id::none;
}

// Bank `b` of the chipset into the window at A000h; nothing without a chipset.
inline void select_bank(uint8_t chipset, uint8_t b) {
  switch (chipset) {
    case id::ati:
      return ati_select_bank(b);
    case id::everex:
      return everex_select_bank(b);
    case id::trident:
      return trident_select_bank(b);
    case id::video_seven:
      return video_seven_select_bank(b);
    case id::paradise:
      return paradise_select_bank(b);
    case id::chips:
      return chips_select_bank(b);
    case id::et3000:
      return et3000_select_bank(b);
    case id::et4000:
      return et4000_select_bank(b);
    case id::ahead_a:
      return ahead_a_select_bank(b);
    case id::ahead_b:
      return ahead_b_select_bank(b);
    case id::oak:
      return oak_select_bank(b);
  }
}

// `mode` through the chipset BIOS's own call where it has one, else through the
// standard mode set.
inline void set_mode(uint8_t chipset, uint8_t mode) {
  switch (chipset) {
    case id::everex:
      return everex_set_mode(mode);
    case id::video_seven:
      return video_seven_set_mode(mode);
  }
  bios_set_mode(mode);
}

// How many 64K banks the chipset's bank routine reaches: none without a chipset (the
// BIOS writes the pixels) or for an id that names none (5, a passing value of the
// identification, and ids past the last).
constexpr uint8_t reachable_banks(uint8_t chipset) {
  switch (chipset) {
    case id::ati:
      return ati_banks;
    case id::everex:
      return everex_banks;
    case id::trident:
      return trident_banks;
    case id::video_seven:
      return video_seven_banks;
    case id::paradise:
      return paradise_banks;
    case id::chips:
      return chips_banks;
    case id::et3000:
      return et3000_banks;
    case id::et4000:
      return et4000_banks;
    case id::ahead_a:
      return ahead_a_banks;
    case id::ahead_b:
      return ahead_b_banks;
    case id::oak:
      return oak_banks;
  }
  return 0;
}

}  // namespace chipset_dispatch

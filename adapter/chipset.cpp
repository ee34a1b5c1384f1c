#include "adapter/chipset.h"

#include "adapter/chipset_units.h"
#include "adapter/mode_tables.h"
#include "base/viewer_state.h"
#include "payload/picture_header.h"
#include "platform/bios_calls.h"

namespace {

namespace chipset = format::chipset;

// How many 64K banks each chipset's bank routine reaches, by id.
constexpr uint8_t reachable_banks[chipset::last + 1] = {
    0,   // none: lines go through the BIOS
    16,  // ATI: bits 1-4 of B2h
    4,   // Everex: bank bits 0 and 1 only
    16,  // Trident
    16,  // Video Seven
    0,   // 5: never a final id
    16,  // Paradise: 4K units in eight bits
    64,  // Chips and Technologies: 16K units in eight bits
    8,   // ET3000: bank bits 0-2 only
    16,  // ET4000
    16,  // Ahead A
    16,  // Ahead B
    16,  // Oak
};

// The identification tests in the order in which they run: the first that passes
// decides. Direct calls, not a table of pointers, so that the stack depth of every
// chain stays known to the link's check.
uint8_t first_identified() {
  uint8_t id;
  if ((id = ati_identify()) != not_this_chipset) return id;
  if ((id = everex_identify()) != not_this_chipset) return id;
  if ((id = trident_identify()) != not_this_chipset) return id;
  if ((id = video_seven_bios_identify()) != not_this_chipset) return id;
  if ((id = video_seven_registers_identify()) != not_this_chipset) return id;
  if ((id = paradise_identify()) != not_this_chipset) return id;
  if ((id = chips_identify()) != not_this_chipset) return id;
  if ((id = tseng_identify()) != not_this_chipset) return id;
  if ((id = ahead_identify()) != not_this_chipset) return id;
  if ((id = oak_identify()) != not_this_chipset) return id;
  return chipset::none;
}

// The bank routine of the chipset.
void call_bank_routine(uint8_t id, uint8_t b) {
  switch (id) {
    case chipset::ati:
      return ati_select_bank(b);
    case chipset::everex:
      return everex_select_bank(b);
    case chipset::trident:
      return trident_select_bank(b);
    case chipset::video_seven:
      return video_seven_select_bank(b);
    case chipset::paradise:
      return paradise_select_bank(b);
    case chipset::chips:
      return chips_select_bank(b);
    case chipset::et3000:
      return et3000_select_bank(b);
    case chipset::et4000:
      return et4000_select_bank(b);
    case chipset::ahead_a:
      return ahead_a_select_bank(b);
    case chipset::ahead_b:
      return ahead_b_select_bank(b);
    case chipset::oak:
      return oak_select_bank(b);
  }
}

// Whether the chipset's bank routine reaches every byte of a 256-colour picture.
bool banks_reach(uint8_t id, uint16_t width, uint16_t height) {
  if (id == chipset::none) return true;
  return uint32_t(width) * height <= uint32_t(reachable_banks[id]) << 16;
}

}  // namespace

const Regs& chipset_bios_query(uint16_t ax) {
  call_regs(ax).si = 1;
  return bios_call(0x10);
}

void identify_chipset() { state().adapter.chipset_id = first_identified(); }

void look_up_svga_mode() {
  ViewerState& st = state();
  uint8_t* header = st.payload.picture_header;
  const uint8_t id = st.adapter.chipset_id;
  const uint16_t width = header_word(format::header::width);
  const uint16_t height = header_word(format::header::height);
  const bool colours_256 = (st.payload.register_block[format::regblock::graphics_mode] &
                            format::regblock::graphics_mode_256_colours) != 0;

  uint8_t mode = svga_mode_for(colours_256 ? table_256 : table_16, width, height,
                               header[format::header::capture_chipset_id], id,
                               header[format::header::mode_byte]);
  // A chip whose bank registers end below the picture's last bank would draw the
  // picture over itself.
  if (colours_256 && !banks_reach(id, width, height)) mode = no_mode;
  header[format::header::mode_byte] = mode;
}

void select_bank(uint16_t bank) {
  ViewerState::Adapter& st = state().adapter;
  if (bank == st.current_bank) return;
  st.current_bank = bank;
  interrupts_off();
  call_bank_routine(st.chipset_id, uint8_t(bank));
  interrupts_on();
}

// Graphics controller register 06h:
//   ---- xx--  memory map: 00 A0000h-BFFFFh, 01 A0000h-AFFFFh
constexpr uint8_t memory_map_bits = 0x0C;
constexpr uint8_t map_64k_at_a000 = 0x04;

uint16_t plane_window(uint16_t seg) {
  if (state().adapter.chipset_id == chipset::none ||
      (vga::gc_read(vga::Gc::miscellaneous) & memory_map_bits) != map_64k_at_a000)
    return seg;
  select_bank(uint16_t(seg - screen_segment) >> 12);
  return screen_segment;
}

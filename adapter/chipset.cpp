#include "adapter/chipset.h"

#include "adapter/chipset_units.h"
#include "adapter/mode_tables.h"
#include "base/viewer_state.h"
#include "payload/picture_header.h"
#include "platform/bios_calls.h"

namespace {

namespace chipset = format::chipset;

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

  header[format::header::mode_byte] =
      svga_shown_mode(colours_256, width, height, header[format::header::capture_chipset_id], id,
                      header[format::header::mode_byte]);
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

/*
 * Keeps the identified chipset's id in the shared adapter state and sends mode and bank requests
 * to that chipset's routines. Identification must run first, as the other functions go by the id.
 * The mode look-up overwrites the header copy's mode byte.
 */
#include "adapter/chipset.h"

#include "adapter/chipset_dispatch.h"
#include "adapter/mode_tables.h"
#include "base/viewer_state.h"
#include "payload/picture_header.h"
#include "platform/platform.h"
#include "platform/vga_registers.h"

void identify_chipset() { state().adapter.chipset_id = chipset_dispatch::first_identified(); }

void look_up_svga_mode() {
  ViewerState& st = state();
  uint8_t* header = st.payload.picture_header;
  const uint8_t id = st.adapter.chipset_id;
  const uint16_t width = header_word(format::header::width);
  const uint16_t height = header_word(format::header::height);
  header[format::header::mode_byte] =
      svga_shown_mode(colours_256(), width, height, header[format::header::capture_chipset_id], id,
                      header[format::header::mode_byte]);
}

void set_chipset_mode(uint8_t mode) {
  chipset_dispatch::set_mode(state().adapter.chipset_id, mode);
}

bool chipset_found() { return state().adapter.chipset_id != format::chipset::none; }

void select_bank(uint16_t bank) {
  ViewerState::Adapter& st = state().adapter;
  // A bank changed elsewhere without updating current_bank would make this skip a needed switch.
  if (bank == st.current_bank) return;
  st.current_bank = bank;
  // An interrupt handler using the same ports could come between a routine's index and data
  // writes.
  interrupts_off();
  chipset_dispatch::select_bank(st.chipset_id, uint8_t(bank));
  interrupts_on();
}

// Graphics controller register 06h:
//   ---- xx--  memory map: 00 A0000h-BFFFFh, 01 A0000h-AFFFFh
constexpr uint8_t memory_map_bits = 0x0C;
constexpr uint8_t map_64k_at_a000 = 0x04;

uint16_t plane_window(uint16_t seg) {
  if (!chipset_found() ||
      (vga::gc_read(vga::Gc::miscellaneous) & memory_map_bits) != map_64k_at_a000)
    return seg;
  // For B000h: B000h - A000h = 1000h, shifted right by 12 gives bank 1.
  select_bank(uint16_t(seg - screen_segment) >> 12);
  return screen_segment;
}

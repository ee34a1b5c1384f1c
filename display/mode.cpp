#include "display/mode.h"

#include "display/palette.h"
#include "display/primitives.h"
#include "driver/run_path.h"
#include "driver/state.h"
#include "platform/platform.h"

namespace {

// Chipsets whose BIOS sets their extended modes through calls of their own.
constexpr uint8_t chipset_everex = 2;
constexpr uint8_t chipset_video_seven = 4;

// Where the VGA functionality and state table keeps the mode's colour count.
constexpr uint8_t state_table_colours = 0x27;

void bios_set_mode(uint8_t mode) {
  Regs r{};
  r.ah = 0x00;
  r.al = mode;
  int_call(0x10, r);
}

void chipset_set_mode(uint8_t mode) {
  Regs r{};
  switch (state().chipset_id) {
    case chipset_everex:
      r.ax = 0x0070;
      break;
    case chipset_video_seven:
      r.ax = 0x6F05;
      break;
    default:
      return bios_set_mode(mode);
  }
  r.bl = mode;
  int_call(0x10, r);
}

// INT 10h AX=1B00h into vga_state_buffer; the call's own answer is not looked at.
uint16_t reported_colours() {
  ViewerState& st = state();
  Regs r{};
  r.ax = 0x1B00;
  r.bx = 0;
  const FarPtr buffer = data_address(st.vga_state_buffer);
  r.es = buffer.seg;
  r.di = buffer.off;
  int_call(0x10, r);
  return uint16_t(st.vga_state_buffer[state_table_colours] |
                  st.vga_state_buffer[state_table_colours + 1] << 8);
}

}  // namespace

void set_picture_mode(uint8_t mode) {
  ViewerState& st = state();
  mode &= 0x7F;  // bit 7 clear: the BIOS clears video memory in the mode set too

  wait_retrace_start();
  blank_display();
  clear_video_memory();
  if (st.is_vga) screen_off();
  bios_switch(BiosSwitch::default_palette_loading, false);

  if (line_coded()) {
    // The palette in force now is the operator's; a later save would read black.
    save_palette();
    st.palette_save_disabled = 1;
    zero_dac();
    chipset_set_mode(mode);
  } else {
    bios_set_mode(mode);
  }

  if (st.is_vga) {
    screen_off();  // the mode set rewrote the clocking mode register
    st.colours_in_mode = reported_colours();
  }
  blank_display();  // the mode set enabled the display again
  bios_switch(BiosSwitch::default_palette_loading, true);
}

#include "display/mode.h"

#include "adapter/chipset.h"
#include "display/palette.h"
#include "display/screen_control.h"
#include "payload/picture_header.h"
#include "platform/bios_calls.h"
#include "platform/platform.h"

namespace {

// Where the VGA functionality and state table keeps the mode's colour count.
constexpr uint8_t state_table_colours = 0x27;

// The call's own answer is not looked at.
uint16_t reported_colours() {
  const FarPtr table = vga_state_buffer(state().driver.psp_segment);
  bios_vga_state(table);
  return far_read16(table.seg, uint16_t(table.off + state_table_colours));
}

}  // namespace

void set_picture_mode(uint8_t mode) {
  ViewerState& st = state();
  mode &= uint8_t(~bios_mode_keeps_memory);  // the BIOS clears video memory too

  wait_retrace_start();
  blank_display();
  clear_video_memory();
  if (st.adapter.is_vga) screen_off();
  bios_switch(BiosSwitch::default_palette_loading, false);

  if (line_coded()) {
    // The palette in force now is the operator's; a later save would read black.
    save_palette();
    st.display.palette_save_disabled = 1;
    zero_dac();
    set_chipset_mode(mode);
  } else {
    bios_set_mode(mode);
  }

  if (st.adapter.is_vga) {
    screen_off();  // the mode set rewrote the clocking mode register
    st.display.colours_in_mode = reported_colours();
  }
  blank_display();  // the mode set enabled the display again
  bios_switch(BiosSwitch::default_palette_loading, true);
}

bool picture_mode_set(uint8_t mode) {
  const uint8_t now = far_read8(bios_data_segment, bda_video_mode);
  return now == mode || now != state().adapter.saved_mode;
}

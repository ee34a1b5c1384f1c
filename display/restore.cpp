#include "display/restore.h"

#include "display/palette.h"
#include "display/screen_control.h"
#include "platform/bios_calls.h"
#include "platform/platform.h"

void restore_screen() {
  ViewerState::Adapter& st = state().adapter;
  wait_retrace_start();
  blank_display();

  // Only the window the picture was drawn through: for a super-VGA picture, the bank
  // that the drawing left mapped.
  select_all_planes();
  wait_retrace_start();
  select_target(screen_segment);
  uint16_t off = 0;
  target_fill16(off, 0x8000, 0);

  bios_switch(BiosSwitch::default_palette_loading, false);
  zero_dac();

  wait_retrace_start();
  blank_display();
  bios_set_mode(st.saved_mode);  // bit 7 clear: the BIOS clears video memory

  wait_retrace_start();
  blank_display();
  restore_palette();
  blank_display();
  bios_switch(BiosSwitch::default_palette_loading, true);

  // The rows of the mode just set, which may differ from those at start when a font
  // had been loaded then.
  st.screen_rows = bios_text_rows();
  const uint8_t last_column = uint8_t(bios_video_state().columns - 1);
  bios_set_cursor_shape(st.saved_cursor_shape);
  // Scrolling the whole screen up clears it.
  bios_clear_window(st.saved_attribute, st.screen_rows, last_column);

  enable_display();
}

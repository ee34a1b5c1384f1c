#include "display/restore.h"

#include "display/palette.h"
#include "display/primitives.h"
#include "driver/state.h"
#include "platform/platform.h"

void restore_screen() {
  ViewerState& st = state();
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
  Regs r{};
  r.ah = 0x00;
  r.al = st.saved_mode;  // bit 7 clear: the BIOS clears video memory
  int_call(0x10, r);

  wait_retrace_start();
  blank_display();
  restore_palette();
  blank_display();
  bios_switch(BiosSwitch::default_palette_loading, true);

  // The rows of the mode just set, which may differ from those at start when a font
  // had been loaded then.
  r = Regs{};
  r.ax = 0x1130;
  r.bh = 0x00;
  r.dl = st.screen_rows;
  int_call(0x10, r);
  st.screen_rows = r.dl;

  r = Regs{};
  r.ah = 0x0F;
  int_call(0x10, r);
  const uint8_t last_column = uint8_t(r.ah - 1);

  r = Regs{};
  r.ah = 0x01;
  r.cx = st.saved_cursor_shape;
  int_call(0x10, r);

  // Scroll the whole screen up, which clears it: AL = 0 lines.
  r = Regs{};
  r.ah = 0x06;
  r.al = 0x00;
  r.bh = st.saved_attribute;
  r.cx = 0x0000;
  r.dh = st.screen_rows;
  r.dl = last_column;
  int_call(0x10, r);

  enable_display();
}

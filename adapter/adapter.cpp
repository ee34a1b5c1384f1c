#include "adapter/adapter.h"

#include "driver/driver.h"
#include "driver/state.h"
#include "payload/picture_header.h"
#include "platform/platform.h"

namespace {

constexpr Message ega_required = message("EGA required.");
constexpr Message color_mode_required = message("Color mode required.");
constexpr Message monochrome_mode_required = message("Monochrome mode required.");
constexpr Message vga_required = message("VGA required.");

// BIOS data area: CRTC port of the active display, and the EGA information byte
// (bit 3 set: the EGA/VGA is not the active display).
constexpr uint16_t bios_data_segment = 0x0040;
constexpr uint16_t bda_crtc_port = 0x0063;
constexpr uint16_t bda_ega_info = 0x0087;
constexpr uint8_t ega_inactive = 0x08;

constexpr uint16_t monochrome_crtc = 0x03B4;
constexpr uint8_t monochrome_graphics_mode = 0x0F;

// INT 10h AX=1130h: a BIOS without the function leaves the preset DL of 0.
uint8_t query_text_rows() {
  Regs r{};
  r.ax = 0x1130;
  r.bh = 0;
  r.dl = 0;
  int_call(0x10, r);
  return r.dl;
}

// INT 10h AX=1B00h: only a VGA BIOS answers with AL = 1Bh.
bool query_vga_functionality() {
  Regs r{};
  r.ax = 0x1B00;
  r.bx = 0;
  const FarPtr buffer = data_address(state().vga_state_buffer);
  r.es = buffer.seg;
  r.di = buffer.off;
  int_call(0x10, r);
  return r.al == 0x1B;
}

}  // namespace

void detect_adapter() {
  ViewerState& st = state();

  st.screen_rows = query_text_rows();
  if (st.screen_rows == 0) error_exit(ega_required);

  const uint8_t info = far_read8(bios_data_segment, bda_ega_info);
  st.crtc_port = far_read16(bios_data_segment, bda_crtc_port);
  st.status_port = uint16_t((st.crtc_port & 0xFFF0) | 0x000A);
  if (info == 0 || (info & ega_inactive) != 0) error_exit(ega_required);

  if (query_vga_functionality()) st.is_vga = 1;

  Regs r{};
  r.ah = 0x0F;  // video state: mode, columns, active page
  int_call(0x10, r);
  st.saved_mode = r.al & 0x7F;  // bit 7 only asked the BIOS to keep video memory
  const uint8_t page = r.bh;

  r = Regs{};
  r.ah = 0x08;  // character and attribute under the cursor
  r.bh = page;
  int_call(0x10, r);
  st.saved_attribute = r.ah;

  r = Regs{};
  r.ah = 0x03;  // cursor position and shape
  r.bh = page;
  int_call(0x10, r);
  st.saved_cursor_shape = r.cx;
}

Message check_monitor_type(uint8_t mode) {
  const bool monochrome = state().crtc_port == monochrome_crtc;
  if (monochrome && mode != monochrome_graphics_mode) return color_mode_required;
  if (!monochrome && mode == monochrome_graphics_mode) return monochrome_mode_required;
  return no_message;
}

Message check_vga(uint8_t mode) {
  const ViewerState& st = state();
  if (st.is_vga) return no_message;
  if (mode > 0x10) return vga_required;
  if (st.register_block[regblock::graphics_mode] & 0x40) return vga_required;
  return no_message;
}

#include "adapter/adapter.h"

#include "base/viewer_state.h"
#include "payload/picture_header.h"
#include "platform/bios_calls.h"
#include "platform/platform.h"
#include "platform/vga_registers.h"

namespace {

constexpr Message ega_required = message("EGA required.");
constexpr Message color_mode_required = message("Color mode required.");
constexpr Message monochrome_mode_required = message("Monochrome mode required.");
constexpr Message vga_required = message("VGA required.");

// BIOS data area: CRTC port of the active display, and the EGA information byte
// (bit 3 set: the EGA/VGA is not the active display).
constexpr uint16_t bda_crtc_port = 0x0063;
constexpr uint16_t bda_ega_info = 0x0087;
constexpr uint8_t ega_inactive = 0x08;

// Only a VGA BIOS answers the functionality query with AL = 1Bh.
constexpr uint8_t vga_functionality_answer = 0x1B;

}  // namespace

Message detect_adapter() {
  ViewerState& state_record = state();
  ViewerState::Adapter& st = state_record.adapter;

  // A BIOS without the font information call answers 0 rows.
  st.screen_rows = bios_text_rows();
  if (st.screen_rows == 0) return ega_required;

  const uint8_t info = far_read8(bios_data_segment, bda_ega_info);
  st.crtc_port = far_read16(bios_data_segment, bda_crtc_port);
  st.status_port = uint16_t(vga::status_port_of(st.crtc_port));
  if (info == 0 || (info & ega_inactive) != 0) return ega_required;

  if (bios_vga_state(vga_state_buffer(state_record.driver.psp_segment)) == vga_functionality_answer)
    st.is_vga = 1;

  const VideoState video = bios_video_state();
  // Bit 7 only asked the BIOS to keep video memory.
  st.saved_mode = uint8_t(video.mode & ~bios_mode_keeps_memory);
  st.saved_attribute = bios_attribute_at_cursor(video.page);
  st.saved_cursor_shape = bios_cursor_shape(video.page);
  return no_message;
}

Message check_monitor_type(uint8_t mode) {
  const bool monochrome = vga::CrtcPort(state().adapter.crtc_port) == vga::monochrome_crtc;
  const bool monochrome_mode = mode == format::video_mode::monochrome_graphics;
  if (monochrome && !monochrome_mode) return color_mode_required;
  if (!monochrome && monochrome_mode) return monochrome_mode_required;
  return no_message;
}

Message check_vga(uint8_t mode) {
  if (state().adapter.is_vga) return no_message;
  if (mode > format::video_mode::ega_640x350) return vga_required;
  if (colours_256()) return vga_required;
  return no_message;
}

#include "driver/resident.h"

#include "payload/layout.h"
#include "payload/picture_header.h"
#include "platform/bios_calls.h"

bool resident_handshake() {
  call_regs(layout::request_word);  // BX = DX = 0
  const Regs& r = bios_call(0x16);
  if (r.ax != layout::reply_word || r.bx != layout::reply_word) return false;

  if (r.cx == layout::reply_word) {
    far_write16(image_segment(), 0, quiet_marker_value);
    return true;
  }
  // Buffer answer: DS:SI points to the four plane segments, plane 0 first. A first
  // segment at the screen cannot be told from a screen run, so such an answer counts as
  // none: every plane goes to the screen and the command line is read.
  if (far_read16(r.ds, r.si) == screen_segment) return false;
  ViewerState::Resident& st = state().resident;
  for (uint16_t k = 0; k < 4; ++k) st.plane_segments[k] = far_read16(r.ds, uint16_t(r.si + 2 * k));
  return true;
}

void palette_notice() {
  call_regs(layout::request_word);  // DL = 0
  if (bios_call(0x16).ax != layout::reply_word) return;

  // The record is the header copy's bytes 3 to 19, as they stand.
  const FarPtr record =
      data_address(state().payload.picture_header + format::header::attribute_palette,
                   format::header::overscan + 1 - format::header::attribute_palette);
  Regs& r = call_regs(0x1082);
  r.es = record.seg;
  r.dx = record.off;
  r.bp = layout::request_word;
  bios_call(0x10);
}

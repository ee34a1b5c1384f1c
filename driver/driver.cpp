#include "driver/driver.h"

#include "adapter/adapter.h"
#include "adapter/chipset.h"
#include "adapter/mode_tables.h"
#include "display/mode.h"
#include "display/palette.h"
#include "display/register_block.h"
#include "display/restore.h"
#include "driver/command_line.h"
#include "driver/line_placement.h"
#include "driver/plane_dispatch.h"
#include "driver/program_end.h"
#include "driver/resident.h"
#include "driver/wait.h"
#include "payload/picture_header.h"
#include "platform/platform.h"

namespace {

void refuse_if(Message m) {
  if (m.text) error_exit(m);
}

// The checks that compare the picture with the display, in their order.
void check_requirements() {
  const uint8_t mode = picture_mode();
  refuse_if(check_monitor_type(mode));
  refuse_if(check_vga(mode));
}

// The chipset, its mode for the picture and the work buffer, before anything is
// checked against the display; a picture without its register block is refused first.
void prepare_line_coded_picture() {
  refuse_if(check_line_coded_extras(state().payload.header_mode_raw));
  identify_chipset();
  look_up_svga_mode();
  if (picture_mode() == no_mode) error_exit(unsupported_video_mode);
  setup_work_buffer();
}

}  // namespace

void viewer_main(uint16_t psp_segment) {
  ViewerState& st = state();
  st.driver.psp_segment = psp_segment;

  // Who is asking for the picture: the operator, or a resident capture program.
  if (!resident_handshake()) parse_command_line();
  // The operator's display, unless the picture goes to a resident program's buffers.
  if (!buffer_mode()) refuse_if(detect_adapter());
  load_picture_header(!buffer_mode());

  // Buffers of a resident capture program: the bit planes go there at once, and nothing
  // is shown. A line-coded picture has no bit planes to give.
  if (buffer_mode()) {
    if (!line_coded()) decode_planes();
    end_program();
  }

  if (line_coded())
    prepare_line_coded_picture();
  else
    refuse_if(check_planar_mode(picture_mode()));
  check_requirements();

  // The picture's mode with the screen dark and its captured registers. A line-coded
  // picture then gets its palette and builds up line by line on the visible screen; a
  // planar one is decoded onto the dark screen before its palette comes. The wait ends
  // the run.
  set_picture_mode(picture_mode());
  // A super-VGA BIOS may know the chipset but not the mode: the operator's screen
  // comes back before the refusal.
  if (!picture_mode_set(picture_mode())) {
    restore_screen();
    error_exit(unsupported_video_mode);
  }
  if (st.payload.picture_header[format::header::register_setup] == format::register_setup_program)
    program_register_block();
  if (line_coded()) {
    show_picture(palette_notice);
    draw_line_picture();
  } else {
    decode_planes();
    show_picture(palette_notice);
  }
  wait_for_operator();
}

#include "driver/driver.h"

#include "adapter/adapter.h"
#include "display/mode.h"
#include "display/palette.h"
#include "display/register_block.h"
#include "driver/command_line.h"
#include "driver/messages.h"
#include "driver/plane_dispatch.h"
#include "driver/resident.h"
#include "driver/run_path.h"
#include "driver/state.h"
#include "driver/wait.h"
#include "payload/picture_header.h"
#include "platform/platform.h"

namespace {

constexpr Message insufficient_memory = message("Insufficient memory.");

constexpr uint8_t stderr_handle = 2;
constexpr char line_end[2] = {0x0D, 0x0A};

// Header byte 28 that has the captured registers programmed after the mode set.
constexpr uint8_t register_setup_program = 9;

// DOS function 40h: write to a handle. The result is not looked at.
void write_handle(uint8_t handle, const char* text, uint16_t length) {
  Regs r{};
  r.ah = 0x40;
  r.bx = handle;
  r.cx = length;
  const FarPtr at = data_address(text);
  r.ds = at.seg;
  r.dx = at.off;
  int_call(0x21, r);
}

// The checks that compare the picture with the display, in their order.
void check_requirements() {
  const uint8_t mode = picture_mode();
  Message m = check_monitor_type(mode);
  if (m.text) error_exit(m);
  m = check_vga(mode);
  if (m.text) error_exit(m);
}

}  // namespace

void viewer_main(uint16_t psp_segment) {
  ViewerState& st = state();
  st.psp_segment = psp_segment;

  if (!resident_handshake()) parse_command_line();
  if (!buffer_mode()) detect_adapter();
  load_picture_header();

  // Buffers of a resident capture program: the bit planes go there at once, and nothing
  // is shown. A line-coded picture has no bit planes to give.
  if (buffer_mode()) {
    if (!line_coded()) decode_planes();
    end_program();
  }

  check_requirements();
  // A line-coded picture needs the chipset's mode and the work buffer first.
  if (line_coded()) end_program();

  set_picture_mode(picture_mode());
  if (st.picture_header[header::register_setup] == register_setup_program) program_register_block();
  decode_planes();
  show_picture();
  wait_for_operator();
}

void write_error_line(const char* text, uint16_t length) {
  write_handle(stderr_handle, text, length);
  write_handle(stderr_handle, line_end, sizeof line_end);
}

void error_exit(const char* text, uint16_t length) {
  if (!quiet_mode()) write_error_line(text, 0);
  write_error_line(text, length);
  state().exit_code = 255;
  end_program();
}

void end_program() {
  release_work_buffer();
  dos_terminate(state().exit_code);
}

void setup_work_buffer() {
  ViewerState& st = state();

  // The executable header asked DOS for all free memory: give back everything beyond
  // the load image (32 paragraphs a page) and the program segment prefix.
  Regs r{};
  r.ah = 0x4A;
  r.es = st.psp_segment;
  r.bx = uint16_t(st.image_pages * 32 + 16);
  int_call(0x21, r);
  if (r.carry()) error_exit(insufficient_memory);

  // Palette save area (800 bytes), then a line of `width` pixels, in 16-bit arithmetic.
  const uint16_t bytes = uint16_t(header_word(header::width) + 800);
  r = Regs{};
  r.ah = 0x48;
  r.bx = uint16_t((bytes >> 4) + 16);
  int_call(0x21, r);
  if (r.carry()) error_exit(insufficient_memory);
  st.work_segment = r.ax;
}

void release_work_buffer() {
  const uint16_t segment = state().work_segment;
  if (segment == 0) return;
  Regs r{};
  r.ah = 0x49;
  r.es = segment;
  int_call(0x21, r);
}

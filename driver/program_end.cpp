#include "driver/program_end.h"

#include "display/palette.h"
#include "driver/resident.h"
#include "payload/layout.h"
#include "payload/picture_header.h"
#include "platform/bios_calls.h"
#include "platform/platform.h"

namespace {

constexpr Message insufficient_memory = message("Insufficient memory.");

constexpr uint8_t stderr_handle = 2;
constexpr char line_end[2] = {0x0D, 0x0A};

// The least page count whose paragraphs, with the 16 of the program segment prefix and
// the run area, no longer fit 16 bits: about a megabyte, more than any block holds.
constexpr uint16_t wrapping_image_pages = (0xFFFF - 16 - layout::run_paragraphs) / 32 + 1;

// The widest line whose buffer, behind the palette save area and with a run's overshoot
// of up to 62 bytes, fits in one 64K segment.
constexpr uint16_t max_line_width = 0xFFFF - palette_area_bytes - 62 - 15;

}  // namespace

void write_error_line(const char* text, uint16_t length) {
  dos_write(stderr_handle, text, length);
  dos_write(stderr_handle, line_end, sizeof line_end);
}

void error_exit(const char* text, uint16_t length) {
  if (!quiet_mode()) write_error_line(text, 0);
  write_error_line(text, length);
  state().driver.exit_code = 255;
  end_program();
}

void end_program() {
  release_work_buffer();
  dos_terminate(state().driver.exit_code);
}

void setup_work_buffer() {
  ViewerState::Driver& st = state().driver;

  // The executable header asked DOS for all free memory: give back everything beyond
  // the program segment prefix, the load image (32 paragraphs a page) and the run area
  // behind it, where the stub's program runs. A damaged page count too large for these
  // paragraphs to fit 16 bits asks for a megabyte, which no block holds: cut to 16 bits
  // it would shrink the block below the stub, whose code the work buffer then overwrites.
  if (st.image_pages >= wrapping_image_pages ||
      !dos_resize_block(st.psp_segment,
                        uint16_t(st.image_pages * 32 + 16 + layout::run_paragraphs)))
    error_exit(insufficient_memory);

  // Palette save area, then a line of `width` pixels and the 62 bytes by which a run may
  // pass its end, in 16-bit arithmetic. A width so large that the sum wraps could not be
  // held in one segment: it is refused rather than given a buffer that the line decoding
  // would overrun.
  const uint16_t width = header_word(format::header::width);
  if (width > max_line_width) error_exit(insufficient_memory);
  const uint16_t bytes = uint16_t(width + palette_area_bytes);
  uint16_t segment;
  if (!dos_allocate(uint16_t((bytes >> 4) + 16), segment)) error_exit(insufficient_memory);
  st.work_segment = segment;
}

void release_work_buffer() {
  const uint16_t segment = state().driver.work_segment;
  if (segment != 0) dos_free(segment);
}
